// The look of every layer that floats over the screen (menus, lists, tooltips, popovers),
// kept apart from the primitives so that taking the look does not load a menu. It stands
// above the notices (the toaster's 9999): a menu just opened is what the person looks at.
export const floatingLayer =
  'z-[10000] overflow-hidden rounded-md border bg-popover text-popover-foreground shadow-md data-[state=open]:animate-in data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=open]:fade-in-0 data-[state=closed]:zoom-out-95 data-[state=open]:zoom-in-95 data-[side=bottom]:slide-in-from-top-2 data-[side=left]:slide-in-from-right-2 data-[side=right]:slide-in-from-left-2 data-[side=top]:slide-in-from-bottom-2';
