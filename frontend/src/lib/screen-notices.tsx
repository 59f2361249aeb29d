// The notices a signed-in screen holds while something stands wrong (a service that cannot start,
// a broken audit chain, a bill paid twice, backups that keep failing), and the one cell of a top
// bar that says them. A notice comes while a cashier is working: said in a strip over the screen
// it would push every control down under a tap already on its way. So it is said in the room of
// something nobody taps (the restaurant's name), and its full text and way forward are a tap away.
// The shell composes the notices; each feature words its own.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { TriangleAlert } from '@/components/ui/icons';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/overlays';
import { mergeClasses } from './utils';

export interface ScreenNotice {
  /** Stable across renders: the notice's key in the list. */
  key: string;
  /** Its face in the cell: a word or two, since the cell is no wider than the name it stands for. */
  label: string;
  /** What stands wrong, in one line: the cell's name for a screen reader. */
  title: string;
  tone: 'danger' | 'warning';
  /** Its whole text and its way forward (a button, a field), shown when the cell is tapped. */
  details: ReactNode;
}

/**
 * The screen's notices, the most pressing first. Null where no screen gives any (the kitchen
 * display a kitchen's own device shows): a cell there keeps no room for them.
 */
export const ScreenNoticesContext = createContext<readonly ScreenNotice[] | null>(null);

/** The notices that are there, dangers before warnings, each group in the order given. */
export function presentNotices(notices: readonly (ScreenNotice | null | undefined)[]): ScreenNotice[] {
  const there = notices.filter((n): n is ScreenNotice => Boolean(n));
  return [...there.filter((n) => n.tone === 'danger'), ...there.filter((n) => n.tone === 'warning')];
}

/** What the cell says on its face: the one notice's label, or how many there are. */
export function noticeFace(notices: readonly ScreenNotice[]): string {
  if (notices.length === 1) return notices[0].label;
  return `${notices.length} alerts`;
}

const TONE = {
  danger: 'bg-destructive text-destructive-foreground',
  warning: 'bg-amber-500 text-black',
} as const;

/**
 * The screen's notices in the place of `children` (the restaurant's name): the two share one cell
 * whose width is the name's alone (at least a notice's short face), both always laid out and one of
 * them hidden, so that the room is the same whether a notice shows or not and nothing beside it
 * ever moves when one comes or goes. Tapping the face opens every notice with its way forward.
 */
export function NoticeSlot({ children, className }: { children?: ReactNode; className?: string }) {
  const given = useContext(ScreenNoticesContext);
  const notices = given ?? [];
  const showing = notices.length > 0;
  const [open, setOpen] = useState(false);
  // The last notice gone (a manager acknowledged it), the details close with it, and the next
  // notice to come does not open them by itself.
  useEffect(() => {
    if (!showing) setOpen(false);
  }, [showing]);
  if (given === null) return <div className={className}>{children}</div>;
  const named = notices.map((n) => n.title).join('; ');
  const tone = notices[0]?.tone ?? 'danger';
  return (
    <div className={mergeClasses('grid min-w-[6.5rem] shrink-0 items-center [&>*]:[grid-area:1/1]', className)} data-testid="screen-notice-slot">
      <div className={mergeClasses('min-w-0', showing && 'invisible')} aria-hidden={showing}>
        {children}
      </div>
      <Popover open={open && showing} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          {/* Width 0 at least the cell's: the notice fills the name's room and never widens it. */}
          <button
            type="button"
            tabIndex={showing ? 0 : -1}
            aria-hidden={!showing}
            aria-label={showing ? `${named}: what to do` : undefined}
            className={mergeClasses(
              'flex h-11 w-0 min-w-full items-center gap-1 overflow-hidden rounded-md px-1.5 text-xs font-bold',
              TONE[tone],
              !showing && 'invisible',
            )}
            data-testid="screen-notice"
            data-tone={showing ? tone : undefined}
          >
            <TriangleAlert className="h-4 w-4 shrink-0" aria-hidden />
            <span className="truncate">{showing ? noticeFace(notices) : ''}</span>
          </button>
        </PopoverTrigger>
        {showing && (
          <PopoverContent align="start" className="max-h-[calc(100vh-5rem)] w-[min(30rem,calc(100vw-2rem))] space-y-2 overflow-y-auto">
            {notices.map((n) => (
              <div key={n.key} data-notice={n.key}>
                {n.details}
              </div>
            ))}
          </PopoverContent>
        )}
      </Popover>
    </div>
  );
}
