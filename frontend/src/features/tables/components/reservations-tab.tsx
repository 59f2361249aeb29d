// The Reservations tab: the day's bookings as cards with the step each allows, the booking
// and rescheduling dialogs, and the confirmation every step asks first.
import { useEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { Pencil } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import type { ReservationView, TableStatusView } from '@/lib/bindings';
import { localDateKey } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { reservationApi } from '../api';
import { useAvailableTables, useInvalidateReservations, useReservations } from '../hooks/use-tables';
import { RESERVATION_STATUS, RESERVATION_TIMES, partySizeOk, reservationButtons, reservationClosed, reservationFormError, type ReservationAction } from '../table-rules';
import { fieldClass } from './table-dialogs';
import { codeWords } from '@/lib/readable';

const STATUS_FILTERS: [string, string][] = [
  ['', 'All Statuses'],
  ['pending', 'Pending'],
  ['confirmed', 'Confirmed'],
  ['seated', 'Seated'],
  ['completed', 'Completed'],
  ['cancelled', 'Cancelled'],
  ['no_show', 'No Show'],
];

const ACTION_LABEL: Record<ReservationAction | 'reschedule', string> = {
  confirm: 'Confirm',
  reschedule: 'Reschedule',
  cancel: 'Cancel',
  seat: 'Seat Guest',
  no_show: 'No Show',
  complete: 'Complete',
};

export interface PendingAction {
  action: ReservationAction;
  reservation: ReservationView;
}

export function ReservationsTab({
  date,
  onDate,
  dateRef,
  focus,
  onAction,
  onEdit,
  onNew,
  onClose,
}: {
  date: string;
  onDate: (d: string) => void;
  dateRef: RefObject<HTMLInputElement | null>;
  focus: number;
  onAction: (a: PendingAction) => void;
  onEdit: (r: ReservationView) => void;
  onNew: () => void;
  onClose: () => void;
}) {
  const [status, setStatus] = useState('');
  const list = useReservations(date, status || null);
  const rows = list.data ?? [];
  const count = (s: string) => rows.filter((r) => r.status === s).length;
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <div className="flex flex-wrap gap-2">
        <input ref={dateRef} type="date" aria-label="Reservation date" className={mergeClasses(fieldClass, 'w-48')} value={date} onChange={(e) => onDate(e.target.value)} />
        <select aria-label="Status filter" className={mergeClasses(fieldClass, 'w-48')} value={status} onChange={(e) => setStatus(e.target.value)}>
          {STATUS_FILTERS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </div>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain">
        {list.isLoading && <Spinner className="h-6 w-6" />}
        {list.isError && (
          <div className="p-6 text-center">
            <p className="font-semibold text-destructive">Error loading reservations</p>
            <p className="text-sm">{String((list.error as Error)?.message ?? list.error)}</p>
          </div>
        )}
        {list.isSuccess && rows.length === 0 && <p className="p-6 text-center text-muted-foreground">No reservations found for this date</p>}
        {rows.map((r, i) => (
          <ReservationCard key={r.id} r={r} focused={i === focus} onAction={(action) => onAction({ action, reservation: r })} onEdit={() => onEdit(r)} />
        ))}
      </div>
      <div className="flex flex-wrap gap-4 text-sm" data-testid="reservation-counts">
        <span>Total: {rows.length}</span>
        <span>Pending: {count('pending')}</span>
        <span>Confirmed: {count('confirmed')}</span>
        <span>Seated: {count('seated')}</span>
      </div>
      <div className="flex justify-between gap-2 border-t pt-3">
        <Button className="h-11" onClick={onNew}>
          + New Reservation
        </Button>
        <Button variant="outline" className="h-11" onClick={onClose}>
          Close
        </Button>
      </div>
    </div>
  );
}

function ReservationCard({ r, focused, onAction, onEdit }: { r: ReservationView; focused: boolean; onAction: (a: ReservationAction) => void; onEdit: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const style = RESERVATION_STATUS[r.status] ?? { label: r.status, badge: '' };
  useEffect(() => {
    if (focused) ref.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
  }, [focused]);
  return (
    <div ref={ref} data-testid="reservation-card" className={mergeClasses('space-y-2 rounded-lg border p-3', focused && 'ring-4 ring-primary')}>
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className="flex items-center gap-2">
            <span className="text-lg font-bold">{r.reservationTime}</span>
            <span className={mergeClasses('rounded px-2 py-0.5 text-xs font-semibold', style.badge)}>{style.label}</span>
          </div>
          <div className="font-medium">{r.customerName}</div>
          <div className="text-sm text-muted-foreground">{r.customerPhone}</div>
        </div>
        <div className="flex items-start gap-3 text-sm">
          <div className="text-right">
            <div>
              Party: <strong>{r.partySize}</strong>
            </div>
            {r.tableNumber && (
              <div>
                Table: <strong>{r.tableNumber}</strong>
              </div>
            )}
          </div>
          {!reservationClosed(r.status) && (
            <Button variant="ghost" className="h-11 w-11 p-0" title="Edit / Reschedule" aria-label="Edit / Reschedule" onClick={onEdit}>
              <Pencil className="h-4 w-4" />
            </Button>
          )}
        </div>
      </div>
      {r.specialRequests && (
        <p className="text-sm">
          <span className="font-medium">Notes:</span> {r.specialRequests}
        </p>
      )}
      {reservationButtons(r.status).length > 0 && (
        <div className="flex flex-wrap gap-2">
          {reservationButtons(r.status).map((a) => (
            <Button key={a} variant={a === 'cancel' || a === 'no_show' ? 'outline' : 'default'} className={mergeClasses('h-11', a === 'cancel' && 'text-destructive')} onClick={() => (a === 'reschedule' ? onEdit() : onAction(a))}>
              {ACTION_LABEL[a]}
            </Button>
          ))}
        </div>
      )}
    </div>
  );
}

const CONFIRMS: Record<ReservationAction, { title: string; text: (name: string, time: string) => string; button: string; destructive: boolean }> = {
  confirm: { title: 'Confirm Reservation', text: (n, t) => `Confirm ${n}'s reservation for ${t}?`, button: 'Confirm', destructive: false },
  cancel: { title: 'Cancel Reservation', text: (n, t) => `Cancel ${n}'s reservation for ${t}?`, button: 'Cancel Reservation', destructive: true },
  seat: { title: 'Seat Guest', text: (n) => `Mark ${n}'s party as seated?`, button: 'Seat Guest', destructive: false },
  no_show: { title: 'Mark as No Show', text: (n) => `Mark ${n}'s reservation as a no-show?`, button: 'Mark No Show', destructive: true },
  complete: { title: 'Complete Reservation', text: (n) => `Mark ${n}'s reservation as completed?`, button: 'Complete', destructive: false },
};

function runAction({ action, reservation: r }: PendingAction) {
  switch (action) {
    case 'confirm':
      return reservationApi.updateReservationStatus(r.id, { status: 'confirmed' });
    case 'cancel':
      return reservationApi.cancelReservation(r.id, 'Cancelled by staff');
    case 'seat':
      return reservationApi.seatReservation(r.id, {});
    case 'no_show':
      return reservationApi.updateReservationStatus(r.id, { status: 'no_show' });
    case 'complete':
      return reservationApi.updateReservationStatus(r.id, { status: 'completed' });
  }
}

export function ReservationConfirm({ pending, onClose }: { pending: PendingAction | null; onClose: () => void }) {
  const invalidate = useInvalidateReservations();
  const [busy, setBusy] = useState(false);
  if (!pending) return null;
  const c = CONFIRMS[pending.action];
  const confirm = async () => {
    setBusy(true);
    try {
      await runAction(pending);
      await invalidate(pending.reservation.id);
      onClose();
    } catch (e) {
      // The dialog stays open for another try; the refusal goes to the console only.
      console.error(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <ConfirmDialog
      open
      onClose={() => !busy && onClose()}
      title={c.title}
      description={c.text(pending.reservation.customerName, pending.reservation.reservationTime)}
      confirmText={c.button}
      variant={c.destructive ? 'destructive' : 'default'}
      loading={busy}
      onConfirm={() => void confirm()}
    />
  );
}

interface Draft {
  name: string;
  phone: string;
  partySize: string;
  date: string;
  time: string;
  tableId: string;
  requests: string;
}

const freshDraft = (): Draft => ({ name: '', phone: '', partySize: '2', date: localDateKey(), time: '19:00', tableId: '', requests: '' });

function tableChoiceLine(t: Pick<TableStatusView, 'tableNumber' | 'section' | 'capacity'>) {
  return `${t.tableNumber} (${codeWords(t.section)}) - ${t.capacity} seats`;
}

function ReservationFields({ prefix, d, set, disabled, earliest, tables, extraTable }: { prefix: string; d: Draft; set: (d: Draft) => void; disabled?: boolean; earliest?: string; tables: TableStatusView[]; extraTable?: { id: string; label: string } }) {
  const size = Number(d.partySize);
  const fitting = partySizeOk(d.partySize) ? tables.filter((t) => t.capacity >= size) : [];
  const field = (id: string, label: string, input: ReactElement) => (
    <div className="space-y-1">
      <label htmlFor={`${prefix}-${id}`} className="text-sm font-medium">
        {label}
      </label>
      {input}
    </div>
  );
  const star = prefix === 'new-res' ? ' *' : '';
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      {field('name', `Customer Name${star}`, <input id={`${prefix}-name`} autoFocus disabled={disabled} className={fieldClass} placeholder="Enter customer name" value={d.name} onChange={(e) => set({ ...d, name: e.target.value })} />)}
      {field('phone', `Phone Number${star}`, <input id={`${prefix}-phone`} disabled={disabled} maxLength={10} className={fieldClass} placeholder="10-digit mobile number" value={d.phone} onChange={(e) => set({ ...d, phone: e.target.value })} />)}
      {field('size', `Party Size${star}`, <input id={`${prefix}-size`} type="number" min={1} max={50} disabled={disabled} className={fieldClass} value={d.partySize} onChange={(e) => set({ ...d, partySize: e.target.value })} />)}
      {field('date', `Date${star}`, <input id={`${prefix}-date`} type="date" min={earliest} disabled={disabled} className={fieldClass} value={d.date} onChange={(e) => set({ ...d, date: e.target.value })} />)}
      {field(
        'time',
        `Time${star}`,
        <select id={`${prefix}-time`} disabled={disabled} className={fieldClass} value={d.time} onChange={(e) => set({ ...d, time: e.target.value })}>
          {RESERVATION_TIMES.map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>,
      )}
      <div className="space-y-1">
        <label htmlFor={`${prefix}-table`} className="text-sm font-medium">
          {prefix === 'new-res' ? 'Assign Table (Optional)' : 'Assign Table'}
        </label>
        <select id={`${prefix}-table`} disabled={disabled} className={fieldClass} value={d.tableId} onChange={(e) => set({ ...d, tableId: e.target.value })}>
          <option value="">Auto-assign later</option>
          {extraTable && <option value={extraTable.id}>{extraTable.label}</option>}
          {fitting
            .filter((t) => t.id !== extraTable?.id)
            .map((t) => (
              <option key={t.id} value={t.id}>
                {tableChoiceLine(t)}
              </option>
            ))}
        </select>
        {size > 0 && fitting.length === 0 && !extraTable && <p className="text-xs text-muted-foreground">No available tables for party of {d.partySize}</p>}
      </div>
      <div className="space-y-1 sm:col-span-2">
        <label htmlFor={`${prefix}-requests`} className="text-sm font-medium">
          Special Requests
        </label>
        <textarea id={`${prefix}-requests`} disabled={disabled} rows={2} className="w-full rounded-md border bg-background p-3 text-sm" placeholder="e.g., Birthday celebration, high chair needed" value={d.requests} onChange={(e) => set({ ...d, requests: e.target.value })} />
      </div>
    </div>
  );
}

const inputOf = (d: Draft) => ({
  customerName: d.name.trim(),
  customerPhone: d.phone.trim(),
  partySize: Number(d.partySize),
  reservationDate: d.date,
  reservationTime: d.time,
  tableId: d.tableId || undefined,
  specialRequests: d.requests.trim() || undefined,
});

export function NewReservationDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const invalidate = useInvalidateReservations();
  const tables = useAvailableTables(open).data ?? [];
  const [d, setD] = useState(freshDraft);
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  const close = () => {
    setError(undefined);
    onClose();
  };
  const create = async () => {
    const refusal = reservationFormError({ name: d.name, phone: d.phone, partySize: d.partySize, date: d.date, time: d.time }, true);
    if (refusal) return setError(refusal);
    setBusy(true);
    setError(undefined);
    try {
      const made = await reservationApi.createReservation(inputOf(d));
      await invalidate((made as { id?: string })?.id);
      setD({ ...freshDraft(), date: d.date });
      onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-h-[95vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>New Reservation</DialogTitle>
          <DialogDescription>Create a table reservation for a customer</DialogDescription>
        </DialogHeader>
        <ReservationFields prefix="new-res" d={d} set={setD} earliest={localDateKey()} tables={tables} />
        <ErrorBox>{error}</ErrorBox>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={close}>
            Cancel
          </Button>
          <Button className="h-11" disabled={busy} onClick={() => void create()}>
            {busy ? 'Creating...' : 'Create Reservation'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function EditReservationDialog({ reservation: r, onClose }: { reservation: ReservationView | null; onClose: () => void }) {
  const invalidate = useInvalidateReservations();
  const tables = useAvailableTables(Boolean(r)).data ?? [];
  const [d, setD] = useState(freshDraft);
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!r) return;
    setD({ name: r.customerName, phone: r.customerPhone, partySize: String(r.partySize), date: r.reservationDate, time: r.reservationTime, tableId: r.tableId ?? '', requests: r.specialRequests ?? '' });
    setError(undefined);
  }, [r]);
  if (!r) return null;
  const locked = ['seated', 'completed', 'cancelled', 'no_show'].includes(r.status);
  const own = r.tableId && r.tableNumber ? { id: r.tableId, label: tableChoiceLine({ tableNumber: r.tableNumber, section: r.section ?? '', capacity: r.partySize }) } : undefined;
  const save = async () => {
    const refusal = reservationFormError({ name: d.name, phone: d.phone, partySize: d.partySize, date: d.date, time: d.time }, false);
    if (refusal) return setError(refusal);
    setBusy(true);
    try {
      await reservationApi.updateReservation(r.id, inputOf(d));
      await invalidate(r.id);
      onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Edit Reservation</DialogTitle>
          <DialogDescription>Reschedule or update reservation details</DialogDescription>
        </DialogHeader>
        {locked && <p className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">This reservation is {r.status}. Limited editing available.</p>}
        <ReservationFields prefix="edit-res" d={d} set={setD} disabled={locked} tables={tables} extraTable={own} />
        <ErrorBox>{error}</ErrorBox>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button className="h-11" disabled={busy || locked} onClick={() => void save()}>
            {busy ? 'Saving...' : 'Save Changes'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
