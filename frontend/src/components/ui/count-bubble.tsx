import type { HTMLAttributes } from 'react';
import { mergeClasses } from '@/lib/utils';

/**
 * A count pinned to the top right corner of its control (which must be `relative`), over nothing
 * but the control's own edge and the gap beside it. It takes no room in the row, so nothing beside
 * the control moves when the count comes, grows or goes, and a tap on it is the control's. It is
 * not read out: the control says the count in its own name.
 */
export function CountBubble({ className, ...props }: HTMLAttributes<HTMLSpanElement>) {
  return (
    <span
      aria-hidden
      data-count-bubble=""
      className={mergeClasses(
        'pointer-events-none absolute -right-1 -top-1.5 min-w-5 rounded-full bg-destructive px-1.5 text-center text-xs font-semibold leading-5 text-destructive-foreground shadow-sm',
        className,
      )}
      {...props}
    />
  );
}

/** A count said in its control's name ("Pickup (3)") and shown on its corner; nothing at 0. */
export function NamedCount({ count, ...bubble }: { count: number } & HTMLAttributes<HTMLSpanElement>) {
  if (count <= 0) return null;
  return (
    <>
      <span className="sr-only"> ({count})</span>
      <CountBubble {...bubble}>{count}</CountBubble>
    </>
  );
}
