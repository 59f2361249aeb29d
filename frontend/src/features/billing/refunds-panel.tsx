// The refunds side panel: the credit notes issued (and voiding one of them), and the paid
// orders a cashier can still void or refund in full or in part.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { dayMonthYear } from '@/components/ui/date-field';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { orderApi } from './api';
import { creditNoteBadge, refundableOrders, refundedWhole, searchNotes } from './refund-rules';
import { orderBusinessDate } from './order-dialog-rules';
import type { CreditNote } from '@/lib/bindings';
import { formatCurrency, formatDate, formatTime, localDateKey } from '@/lib/format';
import { invoiceSerial } from '@/lib/invoice-serial';
import { paymentMethodName } from '@/lib/readable';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { mergeClasses } from '@/lib/utils';
import { CancelOrderDialog, cancelDoneText, useBusinessDate, useZReportClosed } from './cancel-order-dialog';
import { messageOf } from './payment-dialog';

const fieldClass = 'h-11 w-full min-w-0 rounded-md border bg-background px-3 text-sm';
const tabClass = (on: boolean) => mergeClasses('min-h-11 rounded px-4 text-sm font-medium', on ? 'bg-background shadow' : 'text-muted-foreground hover:text-foreground');

export function RefundsPanel({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [tab, setTab] = useState<'history' | 'new'>('history');
  return (
    <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
      <SheetContent side="right" className="flex w-full max-w-xl flex-col gap-3 sm:max-w-xl">
        <SheetTitle>Refunds &amp; Voids</SheetTitle>
        <SheetDescription className="sr-only">Credit notes issued and paid orders to refund</SheetDescription>
        <div role="tablist" aria-label="Refund views" className="flex gap-1 self-start rounded-md bg-muted p-1">
          <button type="button" role="tab" aria-selected={tab === 'history'} className={tabClass(tab === 'history')} onClick={() => setTab('history')}>
            History
          </button>
          <button type="button" role="tab" aria-selected={tab === 'new'} className={tabClass(tab === 'new')} onClick={() => setTab('new')}>
            New Refund
          </button>
        </div>
        {tab === 'history' ? <CreditNoteHistory /> : <PaidOrders />}
      </SheetContent>
    </Sheet>
  );
}

function CreditNoteHistory() {
  const today = useBusinessDate().data ?? localDateKey();
  const [scope, setScope] = useState<'today' | 'all'>('today');
  const [search, setSearch] = useState('');
  const query = useDebouncedValue(search, 200);
  const notes = useQuery({
    queryKey: [QUERY_ROOTS.refunds, 'credit-notes', scope === 'today' ? today : 'all'],
    queryFn: () => (scope === 'today' ? orderApi.getCreditNotes(today, today) : orderApi.getCreditNotes()),
    staleTime: 60_000,
    refetchOnWindowFocus: true,
  });
  const list = useMemo(() => searchNotes(notes.data ?? [], query), [notes.data, query]);
  const [voiding, setVoiding] = useState<string>();

  return (
    <>
      <div className="flex gap-2">
        <input value={search} onChange={(e) => setSearch(e.target.value)} placeholder="Search by order or credit note number..." aria-label="Search credit notes" className={fieldClass} />
        <div className="flex shrink-0 rounded-md bg-muted p-1" role="tablist" aria-label="Period">
          {(['today', 'all'] as const).map((s) => (
            <button key={s} type="button" role="tab" aria-selected={scope === s} onClick={() => setScope(s)} className={tabClass(scope === s)}>
              {s === 'today' ? 'Today' : 'All'}
            </button>
          ))}
        </div>
      </div>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain">
        {notes.isLoading && <Spinner className="h-6 w-6" />}
        {notes.isSuccess && list.length === 0 && (
          <p className="p-6 text-center text-muted-foreground">{query.trim() ? 'No refunds match your search' : scope === 'today' ? 'No refunds or voids today' : 'No refunds found'}</p>
        )}
        {list.map((n) => (
          <CreditNoteRow key={n.id} note={n} voiding={voiding === n.id} onVoid={() => setVoiding(n.id)} onDone={() => setVoiding(undefined)} />
        ))}
      </div>
    </>
  );
}

function CreditNoteRow({ note, voiding, onVoid, onDone }: { note: CreditNote; voiding: boolean; onVoid: () => void; onDone: () => void }) {
  const badge = creditNoteBadge(note);
  const voided = badge === 'VOIDED';
  return (
    <div className={mergeClasses('space-y-1 rounded-md border p-3 text-sm', voided && 'opacity-60')} data-testid="credit-note-row">
      <div className="flex items-center justify-between gap-2">
        <span className="flex items-center gap-2 font-semibold">
          {note.creditNoteNumber}
          <span className={mergeClasses('rounded px-1.5 text-xs font-bold text-white', voided ? 'bg-muted-foreground line-through' : 'bg-amber-600')}>{badge}</span>
        </span>
        <span className="font-semibold text-red-600 dark:text-red-400">-{formatCurrency(note.totalAmount)}</span>
      </div>
      <div className="text-muted-foreground">
        Order {note.originalOrderNumber}
        {note.originalInvoiceSerial ? ` · Bill ${note.originalInvoiceSerial}` : ''} · {formatDate(note.createdAt)} {formatTime(note.createdAt)}
      </div>
      <div>{note.reason}</div>
      {note.issuedByName && <div className="text-muted-foreground">by {note.issuedByName}</div>}
      {voided && (
        <div className="text-muted-foreground">
          Voided: {note.voidReason ?? ''} by {note.voidedByName ?? ''}
        </div>
      )}
      {!voided && !voiding && (
        <Button variant="outline" className="h-11" onClick={onVoid}>
          Void
        </Button>
      )}
      {voiding && <VoidNoteForm note={note} onDone={onDone} />}
    </div>
  );
}

/**
 * What the note's refunds paid out, by how the money went back. Voiding the note counts that
 * money as never given back, so the person voiding is told before, above all of cash, which
 * the drawer is then expected to hold again.
 */
function MoneyPaidOut({ note }: { note: CreditNote }) {
  const day = note.originalInvoiceDate ?? '';
  const refunds = useQuery({
    queryKey: [QUERY_ROOTS.refunds, 'note-refunds', note.id],
    queryFn: () => orderApi.getRefundReport(day, day),
    enabled: Boolean(day),
    staleTime: 30_000,
  });
  const paidOut = (refunds.data ?? []).filter((r) => r.creditNoteId === note.id && r.status === 'completed');
  // The money that left: a cash refund is paid in whole rupees, its round-off beside its share of the note.
  const cash = paidOut.filter((r) => r.refundMethod === 'cash').reduce((t, r) => t + r.amount + r.roundOff, 0);
  const other = paidOut.filter((r) => r.refundMethod !== 'cash');
  if (cash <= 0 && other.length === 0) return null;
  const methods = [...new Set(other.map((r) => paymentMethodName(r.refundMethod)))].join(', ');
  return (
    <div role="alert" className="space-y-1 rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
      {cash > 0 && (
        <p>
          {formatCurrency(cash)} was paid back in cash from the drawer. Voiding the note counts it in the drawer again: take it back from the customer, or the day&apos;s cash will be short.
        </p>
      )}
      {other.length > 0 && (
        <p>
          {formatCurrency(other.reduce((t, r) => t + r.amount, 0))} went back by {methods}. Voiding the note does not take it back from the customer.
        </p>
      )}
    </div>
  );
}

/**
 * A note of a closed day cannot be voided: the day's figures stay as its Z report filed them, and what undoes the
 * refund now enters today's instead, once. Said before anyone types a reason or a PIN.
 */
function ClosedDayNotice({ day }: { day: string }) {
  return (
    <div role="alert" className="space-y-1 rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
      <p className="font-semibold">The Z report of {dayMonthYear(day)} is closed</p>
      <p>This note&apos;s refund stays in that day&apos;s figures, so the note cannot be voided. If the refund was a mistake, ring up what it refunded as a new sale today.</p>
    </div>
  );
}

function VoidNoteForm({ note, onDone }: { note: CreditNote; onDone: () => void }) {
  const queryClient = useQueryClient();
  const day = note.businessDate ?? '';
  const dayClosed = useZReportClosed(day, Boolean(day));
  const [reason, setReason] = useState('');
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);

  const confirm = async () => {
    if (pin.length < 4) return setError('Manager PIN required (4-6 digits)');
    if (!reason.trim()) return setError('Reason is required');
    setBusy(true);
    setError(undefined);
    try {
      await orderApi.voidCreditNote(note.id, reason.trim(), pin);
      // The void moves the day's refunds, cash and the order's refunded lines.
      for (const root of [QUERY_ROOTS.refunds, QUERY_ROOTS.orders, QUERY_ROOTS.reports, QUERY_ROOTS.payments]) void queryClient.invalidateQueries({ queryKey: [root] });
      notify.success('Credit note voided');
      onDone();
    } catch (e) {
      setError(messageOf(e) || 'Failed to void credit note');
    } finally {
      setBusy(false);
    }
  };

  return (
    <div role="group" aria-label="Void this credit note?" className="space-y-2 rounded-md border border-destructive p-3">
      <p className="font-medium">Void this credit note?</p>
      {dayClosed ? (
        <ClosedDayNotice day={day} />
      ) : (
        <>
          <MoneyPaidOut note={note} />
          <input value={reason} onChange={(e) => setReason(e.target.value)} placeholder="Reason for voiding..." aria-label="Reason for voiding" className={fieldClass} />
          <ManagerPinField id="void-note-pin" label="Manager PIN" value={pin} onChange={setPin} />
        </>
      )}
      {error && <p className="text-sm text-destructive">{error}</p>}
      <div className="flex gap-2">
        <Button variant="outline" className="h-11 flex-1" disabled={busy} onClick={onDone}>
          Cancel
        </Button>
        <Button variant="destructive" className="h-11 flex-1" disabled={busy || dayClosed} onClick={() => void confirm()}>
          {busy ? 'Voiding...' : 'Confirm Void'}
        </Button>
      </div>
    </div>
  );
}

function PaidOrders() {
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);
  const orders = useQuery({
    queryKey: [QUERY_ROOTS.refunds, 'paid-orders'],
    queryFn: async () => {
      const [paid, completed] = await Promise.all([orderApi.listOrders('paid', 200), orderApi.listOrders('completed', 200)]);
      return { paid, completed };
    },
    staleTime: 60_000,
    refetchOnWindowFocus: true,
  });
  const list = useMemo(() => (orders.data ? refundableOrders(orders.data.paid, orders.data.completed, search) : []), [orders.data, search]);
  // The notes of the listed orders' days onwards: an order their notes refund whole is shown so.
  const today = useBusinessDate().data ?? localDateKey();
  const from = list.reduce((first, o) => (orderBusinessDate(o) < first ? orderBusinessDate(o) : first), today);
  const notes = useQuery({
    queryKey: [QUERY_ROOTS.refunds, 'credit-notes', from, today],
    queryFn: () => orderApi.getCreditNotes(from, today).catch(() => []),
    enabled: list.length > 0,
    staleTime: 60_000,
  });
  const whole = useMemo(() => refundedWhole(list, notes.data ?? []), [list, notes.data]);

  return (
    <>
      <input value={search} onChange={(e) => setSearch(e.target.value)} placeholder="Search by order number or bill..." aria-label="Search paid orders" className={fieldClass} />
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain">
        {orders.isLoading && <Spinner className="h-6 w-6" />}
        {orders.isSuccess && list.length === 0 && <p className="p-6 text-center text-muted-foreground">{search.trim() ? 'No orders match your search' : 'No paid orders found'}</p>}
        {list.map((o) => {
          const refunded = whole.has(o.id);
          return (
            <div key={o.id} className={mergeClasses('flex items-center justify-between gap-2 rounded-md border p-3 text-sm', refunded && 'opacity-60')} data-testid="refundable-order">
              <div className="min-w-0">
                <div className="flex items-center gap-2 font-semibold">
                  {o.orderNumber} <span className="text-xs font-normal text-muted-foreground">Bill {invoiceSerial(o)}</span>
                  {refunded && <span className="rounded bg-red-600 px-1.5 text-xs font-bold text-white">REFUNDED</span>}
                </div>
                <div className="truncate text-muted-foreground">
                  <span className="capitalize">{o.orderType.replace(/_/g, ' ')}</span>
                  {o.tableNumber ? ` · ${/^t/i.test(o.tableNumber) ? '' : 'T'}${o.tableNumber}` : ''} · {formatDate(o.createdAt)} {formatTime(o.createdAt)}
                  {o.customerName ? ` · ${o.customerName}` : ''}
                </div>
              </div>
              <span className={mergeClasses('shrink-0 font-semibold', refunded && 'line-through')}>{formatCurrency(o.grandTotal)}</span>
              {!refunded && (
                <Button variant="destructive" className="h-11 shrink-0" onClick={() => setChosen(o.id)}>
                  Refund
                </Button>
              )}
            </div>
          );
        })}
      </div>
      <CancelOrderDialog
        orderId={chosen}
        onClose={() => setChosen(null)}
        onDone={(r) => notify.success(cancelDoneText(r))}
      />
    </>
  );
}
