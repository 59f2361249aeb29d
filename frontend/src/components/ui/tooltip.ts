export { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from './overlays';
