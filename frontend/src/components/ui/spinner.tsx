import { LoaderCircle } from './icons';
import { mergeClasses } from '@/lib/utils';

export function Spinner({ className, label }: { className?: string; label?: string }) {
  return <LoaderCircle className={mergeClasses('h-4 w-4 animate-spin', className)} aria-label={label} aria-hidden={label ? undefined : true} />;
}
