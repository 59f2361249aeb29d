// The billing screen's top bar: the restaurant's name (or, in its room, the notices of what
// stands wrong), the order-type controls, the kitchen and follow-up buttons, one "More" menu of the
// other screens, the user's menu and the clock. Every screen a touch-only till needs is one tap on "More" away.
import { useEffect, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { CountBubble } from '@/components/ui/count-bubble';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { Menu } from '@/components/ui/icons';
import { formatDate, formatTime } from '@/lib/format';
import { NoticeSlot } from '@/lib/screen-notices';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';

/** The menu's entries in their fixed order; an entry whose screen is missing is left out. */
export const MORE_ENTRIES = [
  'Kitchen Display',
  'Customers',
  'Credit / Khata',
  'Dashboard',
  'Cash In/Out',
  'Day End',
  'Inventory',
  'Menu Management',
  'Order History',
  'Refunds',
  'Reports',
  'Aggregator Recon',
  'Audit Logs',
] as const;
export type MoreLabel = (typeof MORE_ENTRIES)[number];

export interface MoreEntry {
  label: MoreLabel;
  /** The key that does the same, shown beside the entry. */
  shortcut?: string;
  /** A count that waits for the user there (unread alerts), shown on the entry and on "More". */
  badge?: string | null;
  onSelect: () => void;
}

/** The entries the user may open, in the menu's order. */
export function moreMenuEntries(entries: readonly MoreEntry[]): MoreEntry[] {
  return [...entries].sort((a, b) => MORE_ENTRIES.indexOf(a.label) - MORE_ENTRIES.indexOf(b.label));
}

function MoreMenu({ entries }: { entries: readonly MoreEntry[] }) {
  const shown = moreMenuEntries(entries);
  if (shown.length === 0) return null;
  const badge = shown.find((e) => e.badge)?.badge;
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" className="relative h-11 gap-2">
          <Menu className="h-4 w-4" />
          {/* Named but not written out on a narrow screen, so that the top bar
              keeps to one row in takeaway and delivery and the cart its lines. */}
          <span className="sr-only xl:not-sr-only">More</span>
          {badge && <CountBubble data-testid="more-badge">{badge}</CountBubble>}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-[14rem]">
        {shown.map((e) => (
          <DropdownMenuItem key={e.label} className="min-h-11 justify-between gap-6" onSelect={e.onSelect}>
            <span className="flex items-center gap-2">
              {e.label}
              {e.badge && <span className="rounded-full bg-destructive px-1.5 text-xs font-semibold text-destructive-foreground">{e.badge}</span>}
            </span>
            {e.shortcut && <span className="text-xs text-muted-foreground">{e.shortcut}</span>}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/**
 * The room of the controls that only some order types have (the table's button, the delivery
 * payment switch). Every one of them is laid out in the one cell, the chosen type's shown and the
 * others kept invisible and out of reach, so that the cell is as wide whichever type is chosen
 * and nothing on the bar moves, or wraps to a second row, when the type changes.
 */
export function OrderTypeExtras({ forms, shown }: { forms: Readonly<Record<string, ReactNode>>; shown: string | null }) {
  return (
    <div className="grid shrink-0 items-center [&>*]:[grid-area:1/1]" data-testid="order-type-extras">
      {Object.entries(forms).map(([key, form]) => (
        <div key={key} className={key === shown ? 'min-w-0' : 'invisible'} inert={key !== shown}>
          {form}
        </div>
      ))}
    </div>
  );
}

/**
 * A button's label that takes the room of `room` (its widest usual text) whatever it says: a
 * shorter one is centred in it and a longer one cut short, so that the button keeps one width.
 */
export function RoomedLabel({ room, children }: { room: string; children: ReactNode }) {
  return (
    <span className="grid [&>*]:[grid-area:1/1]">
      <span className="invisible">{room}</span>
      <span className="w-0 min-w-full truncate">{children}</span>
    </span>
  );
}

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const t = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(t);
  }, []);
  return (
    <div className="hidden flex-col items-end text-xs leading-tight text-muted-foreground xl:flex" data-testid="top-bar-clock">
      <span className="font-semibold tabular-nums text-foreground">{formatTime(now)}</span>
      <span>{formatDate(now)}</span>
    </div>
  );
}

interface Props {
  restaurantName?: string | null;
  /** Order types, the table and the delivery payment switch. */
  orderControls: ReactNode;
  /** KOTs, pickups and cash-on-delivery orders. */
  followUps: ReactNode;
  more: readonly MoreEntry[];
  userMenu?: ReactNode;
}

export function PosTopBar({ restaurantName, orderControls, followUps, more, userMenu }: Props) {
  const ref = useTopBarBottom<HTMLElement>();
  return (
    // One row at every size and for every order type: a bar that wrapped would move every control
    // after the wrap, the menu and the cart by a row. What the row cannot hold is taken from the
    // restaurant's name, which nobody taps, never from a control.
    <header ref={ref} className="flex flex-nowrap items-center gap-1.5 border-b px-3 py-1.5" data-testid="pos-top-bar">
      {/* What stands wrong (a service down, a broken audit chain, the sync, a bill paid twice,
          failing backups) is said in the name's own room, so that nothing on the till moves for it. */}
      <NoticeSlot className="shrink">
        <div className="max-w-[10rem] truncate font-semibold xl:max-w-[14rem]" title={restaurantName || 'Restaurant POS'}>
          {restaurantName || 'Restaurant POS'}
        </div>
      </NoticeSlot>
      {orderControls}
      <div className="ml-auto flex shrink-0 items-center gap-1.5">
        {followUps}
        <MoreMenu entries={more} />
        {userMenu}
        <Clock />
      </div>
    </header>
  );
}
