// The table sheet over the billing screen: pick a table for a dine-in order (or bring an
// occupied table's order back), and look after reservations and the walk-in queue. One
// keyboard handler serves the whole sheet; each tab gets only its own keys.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { X } from '@/components/ui/icons';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { Order, ReservationView, TableStatusView } from '@/lib/bindings';
import { localDateKey } from '@/lib/format';
import { heldOnHandheldText, type HeldTable } from '@/lib/table-holds';
import { mergeClasses } from '@/lib/utils';
import { tableApi } from '../api';
import { useFloorFollowsTheStore, useReservations, useSections, useTableList } from '../hooks/use-tables';
import { useTableLocks, type TableLockView } from '../table-locks';
import type { TableOrders } from '../table-orders';
import { cycleSection, moveTableFocus, pickable, reservationKey, shiftDate } from '../table-rules';
import { HeldTableDialog } from './held-table-dialog';
import { OpenOrdersDialog } from './open-orders-dialog';
import { AddTableDialog, EditTableDialog, TableActionDialog } from './table-dialogs';
import { TableGrid, shownOrder, type TableAction } from './table-grid';
import { EditReservationDialog, NewReservationDialog, ReservationConfirm, ReservationsTab, type PendingAction } from './reservations-tab';
import { WaitlistTab } from './waitlist-tab';

export type SheetTab = 'tables' | 'reservations' | 'waitlist';

const HEADERS: Record<SheetTab, [string, string]> = {
  tables: ['Select Table', 'Choose an available table for dine-in service'],
  reservations: ['Reservations', 'View and manage table reservations'],
  waitlist: ['Waitlist', 'Manage walk-in queue'],
};

function typingIn(target: EventTarget | null) {
  return target instanceof HTMLElement && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' || target.isContentEditable);
}

/**
 * Recalls the running order of an occupied table into the cart. Throws the text the
 * footer shows when the table has nothing to recall.
 */
async function recallTable(t: TableStatusView, orders: TableOrders, load: (o: Order) => Promise<void>) {
  if (!t.currentOrderId) throw new Error('No order found for this table');
  const order = await orders.getOrder(t.currentOrderId);
  if (order.status === 'completed' || order.status === 'cancelled') throw new Error('This order has already been completed. Please refresh the table list.');
  await load(order);
}

export function TableSheet({
  open,
  onClose,
  onChosen,
  onTaken,
  onLeft,
  leavingSwitchesToTakeaway = true,
  orders,
  loadOrder,
}: {
  open: boolean;
  onClose: () => void;
  /** A table was picked: a free one for the cart, or an occupied one whose order was recalled. */
  onChosen: (tableNumber: string) => void;
  /** A free table was picked for the order being taken (called before `onChosen`). */
  onTaken: (tableNumber: string) => void;
  /** The sheet was left without a table. */
  onLeft: () => void;
  /** Whether leaving without a table makes the cart a takeaway one; otherwise the footer's button only closes. */
  leavingSwitchesToTakeaway?: boolean;
  orders: TableOrders;
  loadOrder: (o: Order) => Promise<void>;
}) {
  const allowed = useAuthStore((s) => s.permissions.includes('screen:tables'));
  const [tab, setTab] = useState<SheetTab>('tables');
  const [section, setSection] = useState<string | null>(null);
  const [date, setDate] = useState(localDateKey());
  const [tableFocus, setTableFocus] = useState(0);
  const [resFocus, setResFocus] = useState(0);
  const [help, setHelp] = useState(false);
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<TableStatusView | null>(null);
  const [action, setAction] = useState<{ action: TableAction; table: TableStatusView } | null>(null);
  const [newRes, setNewRes] = useState(false);
  const [editRes, setEditRes] = useState<ReservationView | null>(null);
  const [pending, setPending] = useState<PendingAction | null>(null);
  const [recalling, setRecalling] = useState(false);
  const [error, setError] = useState<string>();
  // A card held on a waiter's handheld that was tapped: the dialog says who holds it.
  const [held, setHeld] = useState<(HeldTable & { table: TableStatusView }) | null>(null);
  // A table of more than one open order that was tapped: which of them to open.
  const [choosing, setChoosing] = useState<TableStatusView | null>(null);
  const lockOf = useTableLocks();
  const dateRef = useRef<HTMLInputElement>(null);

  const list = useTableList(section);
  const summaries = useSections();
  useFloorFollowsTheStore(open);
  const tables = useMemo(() => shownOrder(list.data ?? [], section), [list.data, section]);
  // The keys walk the day's bookings of every status, whatever the tab's filter shows.
  const keyed = useReservations(date, null).data ?? [];
  const dialogOpen = adding || Boolean(editing) || Boolean(action) || newRes || Boolean(editRes) || Boolean(pending) || Boolean(held) || Boolean(choosing);

  // Every opening starts afresh: Tables, all sections, today, first table and reservation.
  useEffect(() => {
    if (!open) return;
    setTab('tables');
    setSection(null);
    setDate(localDateKey());
    setTableFocus(0);
    setResFocus(0);
    setHelp(false);
    setError(undefined);
  }, [open]);

  useEffect(() => {
    if (tables.length && tableFocus > tables.length - 1) setTableFocus(tables.length - 1);
  }, [tables.length, tableFocus]);
  useEffect(() => {
    if (keyed.length && resFocus > keyed.length - 1) setResFocus(keyed.length - 1);
  }, [keyed.length, resFocus]);

  // Once a table is picked the sheet is already on its way out: the dialog opened next takes
  // the focus, which the closing sheet would read as being left without a table.
  const showing = useRef(open);
  showing.current = open;

  const leave = useCallback(() => {
    if (!showing.current) return;
    onLeft();
    onClose();
  }, [onLeft, onClose]);

  useEffect(() => {
    if (open && !allowed) onClose();
  }, [open, allowed, onClose]);

  const pick = useCallback(
    async (t: TableStatusView) => {
      if (recalling) return;
      setError(undefined);
      if (t.status === 'available') {
        onTaken(t.tableNumber);
        showing.current = false;
        onChosen(t.tableNumber);
        onClose();
        return;
      }
      if (t.status !== 'occupied') return;
      setRecalling(true);
      try {
        // The floor's card only counts a table's open orders; the table read alone lists them.
        const table = (t.openOrderCount ?? 0) > 1 ? ((await tableApi.getTable(t.id)) as TableStatusView) : t;
        if ((table.openOrders?.length ?? 0) > 1) {
          setChoosing(table);
          return;
        }
        await recallTable(table, orders, loadOrder);
        showing.current = false;
        onChosen(t.tableNumber);
        onClose();
      } catch (e) {
        setError((e instanceof Error ? e.message : String(e ?? '')) || 'Failed to recall order');
      } finally {
        setRecalling(false);
      }
    },
    [recalling, onChosen, onTaken, onClose, orders, loadOrder],
  );
  const openOrder = useCallback(
    async (orderId: string, tableNumber: string) => {
      setRecalling(true);
      setError(undefined);
      try {
        await loadOrder(await orders.getOrder(orderId));
        showing.current = false;
        onChosen(tableNumber);
        onClose();
      } catch (e) {
        setError((e instanceof Error ? e.message : String(e ?? '')) || 'Failed to recall order');
      } finally {
        setRecalling(false);
      }
    },
    [orders, loadOrder, onChosen, onClose],
  );
  const showHeld = useCallback((t: TableStatusView, lock: TableLockView) => {
    setHeld({ table: t, tableNumber: t.tableNumber, message: heldOnHandheldText(t.tableNumber, lock.lockHolder) });
  }, []);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (dialogOpen) return;
      if (e.key === 'F1') {
        e.preventDefault();
        setHelp((h) => !h);
        return;
      }
      if (help || typingIn(e.target) || e.key === 'Escape') return;
      const key = e.key;
      if (!e.altKey && !e.ctrlKey && !e.metaKey) {
        if (key === 't' || key === 'T') return setTab('tables');
        if (key === 'r' || key === 'R') return setTab('reservations');
        if (key === '/') {
          e.preventDefault();
          setTab('reservations');
          setTimeout(() => dateRef.current?.focus(), 0);
          return;
        }
      }
      if (tab === 'tables') {
        // A section's tables arrive after the switch to it: the next switch need not wait for them.
        if (e.altKey && (key === 'ArrowLeft' || key === 'ArrowRight')) {
          e.preventDefault();
          setSection((s) => cycleSection(s, (summaries.data ?? []).map((x) => x.section), key === 'ArrowRight' ? 1 : -1));
          setTableFocus(0);
          return;
        }
        if (tables.length === 0) return;
        if (e.altKey || e.ctrlKey || e.metaKey) return;
        const next = moveTableFocus(key, tableFocus, tables.length);
        if (next !== null) {
          e.preventDefault();
          setTableFocus(next);
        } else if (key === 'Enter' || key === ' ') {
          const t = tables[tableFocus];
          if (t && pickable(t.status)) {
            e.preventDefault();
            const lock = lockOf(t.tableNumber);
            if (lock.isLockedByOther && lock.onHandheld) showHeld(t, lock);
            else void pick(t);
          }
        } else if (key === 'a' || key === 'A') {
          e.preventDefault();
          setAdding(true);
        }
        return;
      }
      // The reservation keys belong to the Reservations tab alone: on the Waitlist tab they
      // would act on bookings that are not on the screen.
      if (tab !== 'reservations') return;
      const r = reservationKey(e, resFocus, keyed);
      if (!r) return;
      e.preventDefault();
      if (r.kind === 'focus') setResFocus(r.index);
      else if (r.kind === 'day') setDate((d) => shiftDate(d || localDateKey(), r.step));
      else if (r.kind === 'new') setNewRes(true);
      else if (r.kind === 'edit') setEditRes(keyed[resFocus]);
      else setPending({ action: r.action, reservation: keyed[resFocus] });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, dialogOpen, help, tab, tables, tableFocus, summaries.data, keyed, resFocus, pick, lockOf, showHeld]);

  const [title, subtitle] = HEADERS[tab];
  return (
    <>
      <Sheet open={open && allowed} onOpenChange={(o) => !o && !recalling && leave()}>
        <SheetContent
          side="right"
          hideCloseButton
          className="flex w-full max-w-none flex-col gap-3 p-4 sm:max-w-none"
          onEscapeKeyDown={(e) => {
            // Esc pressed the moment the help opens can reach the sheet before the help has taken
            // the keys: it closes the help, never the sheet under it.
            if (help) {
              e.preventDefault();
              setHelp(false);
              return;
            }
            if (dialogOpen) e.preventDefault();
          }}
          onInteractOutside={(e) => {
            if (dialogOpen || help) e.preventDefault();
          }}
        >
          <div className="flex flex-wrap items-center gap-3">
            <div className="mr-auto min-w-0">
              <SheetTitle className="text-xl">{title}</SheetTitle>
              <SheetDescription>{subtitle}</SheetDescription>
            </div>
            <div role="tablist" aria-label="Table sheet" className="flex gap-1 rounded-md bg-muted p-1">
              {(['tables', 'reservations', 'waitlist'] as const).map((t) => (
                <button
                  key={t}
                  type="button"
                  role="tab"
                  aria-selected={tab === t}
                  onClick={() => setTab(t)}
                  className={mergeClasses('min-h-11 rounded px-4 text-sm font-medium capitalize', tab === t ? 'bg-background shadow' : 'text-muted-foreground hover:text-foreground')}
                >
                  {t === 'tables' ? 'Tables' : t === 'reservations' ? 'Reservations' : 'Waitlist'}
                </button>
              ))}
            </div>
            <Button variant="outline" className="h-11 w-11 rounded-full p-0" aria-label="Close" onClick={leave}>
              <X className="h-5 w-5" />
            </Button>
          </div>
          {tab === 'tables' && (
            <>
              <div className="min-h-0 flex-1 overflow-y-auto overscroll-contain p-1">
                <TableGrid
                  tables={list.data ?? []}
                  summaries={summaries.data}
                  loading={list.isLoading || summaries.isLoading}
                  section={section}
                  focus={tableFocus}
                  onSection={(s) => {
                    setSection(s);
                    setTableFocus(0);
                  }}
                  onPick={(t) => void pick(t)}
                  onHeld={showHeld}
                  onEdit={setEditing}
                  onAction={(a, t) => setAction({ action: a, table: t })}
                />
              </div>
              <div className="space-y-2 border-t pt-3">
                {error && (
                  <p role="alert" className="text-sm text-destructive">
                    {error}
                  </p>
                )}
                {recalling && <p className="text-sm text-muted-foreground">Recalling order...</p>}
                <div className="flex flex-wrap items-center gap-2">
                  <Button variant="outline" className="h-11" disabled={recalling} onClick={() => setAdding(true)}>
                    + Add Table
                  </Button>
                  <Button variant="outline" className="h-11" disabled={recalling} onClick={() => setNewRes(true)}>
                    + Reserve
                  </Button>
                  <span className="mx-auto text-sm text-muted-foreground">Tap available table to start new order</span>
                  <Button variant="secondary" className="h-11" disabled={recalling} onClick={leave}>
                    {leavingSwitchesToTakeaway ? 'Cancel (Switch to Takeaway)' : 'Close'}
                  </Button>
                </div>
              </div>
            </>
          )}
          {tab === 'reservations' && (
            <ReservationsTab date={date} onDate={setDate} dateRef={dateRef} focus={resFocus} onAction={setPending} onEdit={setEditRes} onNew={() => setNewRes(true)} onClose={leave} />
          )}
          {tab === 'waitlist' && <WaitlistTab />}
        </SheetContent>
      </Sheet>
      <HeldTableDialog
        held={held}
        onClose={() => setHeld(null)}
        onTakenOver={(_, lock) => {
          const table = held?.table;
          setHeld(null);
          if (!table) return;
          // The table is this till's now, with the order its holder left on it (one that has no
          // ticket yet leaves the table free); without one it opens as a tap on a free card would.
          if (lock.orderId) void openOrder(lock.orderId, table.tableNumber);
          else void pick(table);
        }}
      />
      <OpenOrdersDialog
        table={choosing}
        busy={recalling}
        onClose={() => setChoosing(null)}
        onOpen={(orderId, tableNumber) => {
          setChoosing(null);
          void openOrder(orderId, tableNumber);
        }}
      />
      <AddTableDialog open={adding} onClose={() => setAdding(false)} />
      <EditTableDialog table={editing} onClose={() => setEditing(null)} />
      <TableActionDialog action={action?.action ?? null} table={action?.table ?? null} orders={orders} onClose={() => setAction(null)} />
      <NewReservationDialog open={newRes} onClose={() => setNewRes(false)} />
      <EditReservationDialog reservation={editRes} onClose={() => setEditRes(null)} />
      <ReservationConfirm pending={pending} onClose={() => setPending(null)} />
      <ShortcutsHelp open={help} onClose={() => setHelp(false)} />
    </>
  );
}

export const SHORTCUT_GROUPS: { group: string; rows: [string, string][] }[] = [
  { group: 'Global', rows: [['F1', 'Show/hide this help'], ['T', 'Switch to Tables'], ['R', 'Switch to Reservations'], ['/', 'Focus filter input'], ['Esc', 'Close sheet']] },
  { group: 'Tables View, Navigation', rows: [['←→↑↓', 'Navigate table grid'], ['Alt+←/→', 'Switch section'], ['Home', 'First table'], ['End', 'Last table']] },
  { group: 'Tables View, Actions', rows: [['Enter', 'Select table'], ['A', 'Add new table']] },
  { group: 'Reservations View, Navigation', rows: [['↑↓', 'Navigate list'], ['Alt+←/→', 'Previous/Next day'], ['Home', 'First reservation'], ['End', 'Last reservation']] },
  {
    group: 'Reservations View, Actions',
    rows: [
      ['Enter', 'Primary action'],
      ['Ctrl+N', 'New reservation'],
      ['E', 'Edit reservation'],
      ['C', 'Confirm (pending)'],
      ['S', 'Seat guest (confirmed)'],
      ['X', 'Complete (seated)'],
      ['N', 'Mark no-show'],
      ['Del', 'Cancel reservation'],
    ],
  },
];

const Cap = ({ children }: { children: string }) => <kbd className="inline-flex min-w-8 justify-center rounded border bg-muted px-1.5 py-0.5 font-mono text-xs font-semibold">{children}</kbd>;

function ShortcutsHelp({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogTitle className="flex items-center gap-2">
          <span aria-hidden className="text-2xl leading-none">⌨</span>
          Table Selection Shortcuts
        </DialogTitle>
        <DialogDescription className="sr-only">Keys of the table sheet</DialogDescription>
        <div className="grid gap-4 sm:grid-cols-2">
          {SHORTCUT_GROUPS.map((g) => (
            <section key={g.group} className="space-y-1">
              <h3 className="text-sm font-semibold text-muted-foreground">{g.group}</h3>
              <ul className="space-y-1">
                {g.rows.map(([k, d]) => (
                  <li key={k + d} className="flex items-center gap-3 text-sm">
                    <Cap>{k}</Cap>
                    {d}
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
        <p className="text-sm text-muted-foreground">
          Press <Cap>F1</Cap> or <Cap>Esc</Cap> to close
        </p>
      </DialogContent>
    </Dialog>
  );
}
