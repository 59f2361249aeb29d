// Taking the money for one order: one payment per "Add Payment" until nothing remains, then
// the receipt. The figures are the back end's (the summary), never the cart's preview.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { Spinner } from '@/components/ui/spinner';
import { orderApi, paymentApi, tillApi } from './api';
import {
  KOT_NOT_READY,
  isZeroBill,
  methodName,
  offeredMethods,
  paidOnPlatform,
  paymentReady,
  paymentRefusal,
  settlesOrder,
  tokenExpected,
  type PaymentMethod,
} from './order-dialog-rules';
import { useCartStore } from './stores/cart-store';
import { paymentKeys, useOrderPayments, usePaymentSummary } from './hooks/payment-queries';
import { useTillParts } from './till-parts';
import { printerApi } from '@/lib/printer-api';
import { useSettings } from '@/lib/settings';
import type { LoyaltyTierUpgrade } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { newIdempotencyKey } from '@/lib/ids';
import { invoiceSerial } from '@/lib/invoice-serial';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { heldTableOf } from '@/lib/table-holds';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { mergeClasses } from '@/lib/utils';

export const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');

const typing = (t: EventTarget | null) => t instanceof HTMLElement && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT');

interface Props {
  orderId: string | undefined;
  onClose: () => void;
  /** The order is fully paid: the kitchen gets its ticket where the order type asks for it. */
  onFullyPaid: () => void;
  /** The receipt is printed or skipped: the screen closes the order's cart. */
  onFinish: () => void;
  /** Back to the customer step (credit without a customer, or "Change"). */
  onChangeCustomer: () => void;
}

export function PaymentDialog({ orderId, onClose, onFullyPaid, onFinish, onChangeCustomer }: Props) {
  const { PointsEarnedNote, announceTierUpgrade } = useTillParts();
  const queryClient = useQueryClient();
  const settings = useSettings().data;
  const customer = useCartStore((s) => s.selectedCustomer);
  const summaryQuery = usePaymentSummary(orderId);
  const paymentsQuery = useOrderPayments(orderId);
  const orderQuery = useQuery({ queryKey: ['orders', 'detail', orderId, 'payment'], queryFn: () => orderApi.getOrder(orderId as string), enabled: Boolean(orderId), staleTime: Infinity });
  const summary = summaryQuery.data;
  const order = orderQuery.data;

  const [method, setMethod] = useState<PaymentMethod>('cash');
  const [amount, setAmount] = useState('');
  const [received, setReceived] = useState('');
  const [reference, setReference] = useState('');
  const [cardNetwork, setCardNetwork] = useState('');
  const [creditNotes, setCreditNotes] = useState('');
  const [error, setError] = useState<string>();
  const [kotWarning, setKotWarning] = useState<string>();
  const [sending, setSending] = useState(false);
  const [points, setPoints] = useState(0);
  const [upgrade, setUpgrade] = useState<LoyaltyTierUpgrade>();
  const [token, setToken] = useState<number | null>(null);
  // What the last cash payment handed back, kept in view once the bill is paid.
  const [changeDue, setChangeDue] = useState(0);
  const [printing, setPrinting] = useState(false);
  const [preview, setPreview] = useState<{ bill: string; slip?: string }>();
  const kotDone = useRef(false);
  const mainButton = useRef<HTMLButtonElement>(null);
  // A payment refused for a table someone else holds: what was due then, and how it was sent,
  // so that the take-over goes on with that payment only while the bill is the same.
  const refusedPayment = useRef<{ remaining: number; skipKotCheck: boolean } | null>(null);
  const [billMoved, setBillMoved] = useState<string>();

  const open = Boolean(orderId);
  const remaining = summary?.remaining ?? 0;
  const grandTotal = summary?.grandTotal ?? 0;
  // Paid is what a payment made so: nothing left due of a bill nobody paid (one of nothing) is
  // not a payment, and the completion, its receipt and its ticket wait for one.
  const fullyPaid =
    Boolean(summary?.isFullyPaid) &&
    ((paymentsQuery.data ?? []).some((p) => p.status === 'completed') || order?.status === 'paid' || order?.status === 'completed');
  const platformPaid = paidOnPlatform(order);
  const methods = offeredMethods(Boolean(settings?.creditEnabled), Boolean(customer), platformPaid);
  const networks = (settings?.cardNetworks ?? '').split(',').map((n) => n.trim()).filter(Boolean);
  const amountValue = method === 'complimentary' ? Number(amount || 0) : Number(amount);
  const receivedValue = Number(received || 0);
  const tokenNumber = token ?? order?.tokenNumber ?? null;
  const separateSlip = settings?.tokenSlipMode === 'separate_slip';

  // Each opening starts clean: no remembered points, token or KOT.
  useEffect(() => {
    if (!open) return;
    kotDone.current = false;
    setPoints(0);
    setUpgrade(undefined);
    setToken(null);
    setChangeDue(0);
    setError(undefined);
    setKotWarning(undefined);
    setPreview(undefined);
    setBillMoved(undefined);
    refusedPayment.current = null;
    const t = setTimeout(() => mainButton.current?.focus(), 100);
    return () => clearTimeout(t);
  }, [open, orderId]);

  // What is left to pay is offered in cash (a prepaid platform order as its platform's
  // payment); a bill of nothing is a comp.
  const offer = (left: number) => {
    setMethod(platformPaid ? 'aggregator' : 'cash');
    setAmount(left.toFixed(2));
    setReceived(left.toFixed(2));
    setReference('');
    setError(undefined);
  };
  useEffect(() => {
    if (!summary) return;
    if (isZeroBill(summary.grandTotal) && !fullyPaid) {
      setMethod('complimentary');
      setAmount('0.00');
    } else if (summary.remaining > 0) {
      offer(summary.remaining);
    }
  }, [summary?.remaining, summary?.grandTotal, fullyPaid, platformPaid]); // eslint-disable-line react-hooks/exhaustive-deps

  // A method offered no more (credit once the customer was cleared, any till method once the
  // order reads as paid on its platform): back to the first one offered.
  useEffect(() => {
    if (method !== 'complimentary' && !methods.some((m) => m.value === method)) setMethod(methods[0].value);
  }, [method, methods]);

  useEffect(() => {
    if (open && fullyPaid && !kotDone.current) {
      kotDone.current = true;
      onFullyPaid();
    }
  }, [open, fullyPaid, onFullyPaid]);

  const creditAmount = amountValue > 0 ? amountValue : remaining;
  const creditQuery = useQuery({
    queryKey: [QUERY_ROOTS.credit, 'eligibility', customer?.id, creditAmount],
    queryFn: () => tillApi.checkCreditEligibility(customer?.id as string, creditAmount),
    enabled: open && method === 'credit' && Boolean(customer?.id) && creditAmount > 0,
  });
  const credit = creditQuery.data;

  const draft = { method, amount: amountValue, received: receivedValue, remaining, grandTotal, hasCustomer: Boolean(customer), creditEligible: Boolean(credit?.eligible) };
  const ready = Boolean(summary) && !fullyPaid && paymentReady(draft);

  const choose = (m: PaymentMethod) => {
    setMethod(m);
    setReceived(m === 'cash' ? amount || remaining.toFixed(2) : '');
    setReference('');
    if (m !== 'card') setCardNetwork('');
    setError(undefined);
  };

  const refresh = () => {
    if (!orderId) return;
    void queryClient.invalidateQueries({ queryKey: paymentKeys.order(orderId) });
    void queryClient.invalidateQueries({ queryKey: paymentKeys.summary(orderId) });
    void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] });
    void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.orders] });
  };

  const pay = async (skipKotCheck = false) => {
    if (!orderId || sending || !summary) return;
    const refusal = paymentRefusal(draft);
    if (refusal) {
      setError(refusal);
      return;
    }
    setSending(true);
    setError(undefined);
    setKotWarning(undefined);
    setBillMoved(undefined);
    refusedPayment.current = null;
    try {
      const result = await paymentApi.createPayment({
        orderId,
        amount: amountValue,
        paymentMethod: method,
        referenceNumber: reference.trim() || undefined,
        receivedAmount: method === 'cash' && receivedValue > 0 ? receivedValue : undefined,
        creditNotes: method === 'credit' && creditNotes.trim() ? creditNotes.trim() : undefined,
        cardNetwork: method === 'card' && cardNetwork ? cardNetwork : undefined,
        skipKotCheck: skipKotCheck || undefined,
        idempotencyKey: newIdempotencyKey(),
      });
      setChangeDue(method === 'cash' && receivedValue > amountValue ? Math.round((receivedValue - amountValue) * 100) / 100 : 0);
      if ((result.loyaltyPointsEarned ?? 0) > 0) setPoints(result.loyaltyPointsEarned ?? 0);
      if (result.tokenNumber != null) setToken(result.tokenNumber);
      if (settlesOrder(remaining, amountValue) && result.tokenNumber == null && settings && order && tokenExpected(settings, order.orderType)) {
        notify.warning('Token number could not be assigned', { description: 'The order will still be processed. Use the order number to identify it.' });
      }
      if (result.tierUpgrade) setUpgrade(result.tierUpgrade);
      announceTierUpgrade(result);
      // The rest is offered at once: the summary read again may already have come while the
      // payment was on its way, and then no change of what remains offers it again.
      const left = Math.round((remaining - amountValue) * 100) / 100;
      if (left > 0) offer(left);
      else {
        setReference('');
        setReceived('');
      }
      setCreditNotes('');
      setCardNetwork('');
      refresh();
    } catch (e) {
      const text = messageOf(e);
      if (text.startsWith(KOT_NOT_READY)) {
        setKotWarning(text.slice(KOT_NOT_READY.length));
      } else if (heldTableOf(text, order?.tableNumber ?? undefined)) {
        refusedPayment.current = { remaining, skipKotCheck };
        setError(text);
      } else {
        setError(text || 'Payment failed');
        if (method === 'credit') void creditQuery.refetch();
      }
      if (/credit limit/i.test(text)) {
        setError(`${text} Credit balance was updated from another terminal. Try a lower amount or switch to a different payment method.`);
      }
    } finally {
      setSending(false);
    }
  };

  // The table is this till's now: the refused payment goes on, unless the bill changed while the
  // table was held elsewhere (a line sent from the handheld), which the cashier checks first.
  const goOnAfterTakeOver = async () => {
    const refused = refusedPayment.current;
    refusedPayment.current = null;
    setError(undefined);
    refresh();
    const now = (await summaryQuery.refetch()).data;
    if (!refused || !now) return;
    if (Math.abs(now.remaining - refused.remaining) < 0.005) {
      await pay(refused.skipKotCheck);
      return;
    }
    setBillMoved(`The bill is now ${formatCurrency(now.grandTotal)} (due ${formatCurrency(now.remaining)}): it changed while the table was held elsewhere. Check the amount, then pay.`);
  };

  const finish = () => {
    onFinish();
    onClose();
  };

  const printReceipt = async () => {
    if (!orderId || printing) return;
    setPrinting(true);
    try {
      const result = (await printerApi.printBill(orderId)) as unknown;
      if (result && typeof result === 'object' && 'success' in result && !(result as { success: boolean }).success) {
        throw new Error((result as { error?: string }).error || 'Unknown error');
      }
      notify.success('Bill sent to printer');
    } catch (e) {
      notify.error('Print failed', { description: `${messageOf(e) || 'Unknown error'}. Order saved successfully.` });
    }
    if (tokenNumber != null) {
      if (separateSlip) printerApi.printTokenSlip(orderId).catch((e) => console.warn('Token slip print failed:', e));
      printerApi.printCounterCopy(orderId).catch((e) => console.warn('Counter copy print failed:', e));
    }
    setPrinting(false);
    finish();
  };

  const openPreview = async () => {
    if (!orderId) return;
    try {
      const [bill, slip] = await Promise.all([
        printerApi.previewBill(orderId) as Promise<unknown>,
        tokenNumber != null && separateSlip ? (printerApi.previewTokenSlip(orderId) as Promise<unknown>) : Promise.resolve(undefined),
      ]);
      setPreview({ bill: String(bill ?? ''), slip: slip === undefined ? undefined : String(slip ?? '') });
    } catch (e) {
      notify.error(`Failed to load preview: ${messageOf(e) || 'Unknown error'}`);
    }
  };

  const receipt = () => (settings?.printPreviewEnabled ? void openPreview() : void printReceipt());
  const requirePrint = Boolean(settings?.requireReceiptPrint);

  const close = () => {
    if (sending) return;
    if (fullyPaid) {
      if (requirePrint) return;
      finish();
      return;
    }
    onClose();
  };

  // Keys: the method letters while nothing is typed, Enter to send or print, Escape to leave.
  // Listened to on the window before the dialog's own layers (which keep some keys to
  // themselves): the focused button may be gone once a payment lands.
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
      return;
    }
    if (e.key === 'Enter') {
      // Other buttons (Cancel, Wait, Change) answer Enter themselves; a method tile or the
      // main button means "go on".
      const t = e.target;
      if (t instanceof HTMLSelectElement) return;
      // The take-over's own field and button answer Enter themselves.
      if (t instanceof HTMLElement && t.closest('[data-testid="take-over-offer"]')) return;
      if (t instanceof HTMLButtonElement && t !== mainButton.current && t.getAttribute('role') !== 'radio') return;
      e.preventDefault();
      if (fullyPaid) receipt();
      else if (ready) void pay();
      return;
    }
    if (fullyPaid || typing(e.target) || e.ctrlKey || e.altKey || e.metaKey) return;
    const m = methods.find((x) => x.key === e.key.toUpperCase());
    if (m) {
      e.preventDefault();
      choose(m.value);
    }
  };
  const keyHandler = useRef(onKey);
  keyHandler.current = onKey;
  const listening = open && !preview;
  useEffect(() => {
    if (!listening) return;
    const listener = (e: KeyboardEvent) => keyHandler.current(e);
    window.addEventListener('keydown', listener, true);
    return () => window.removeEventListener('keydown', listener, true);
  }, [listening]);

  // The completion view takes the focus for its receipt button.
  useEffect(() => {
    if (fullyPaid) mainButton.current?.focus();
  }, [fullyPaid]);

  const payments = paymentsQuery.data ?? [];
  const change = method === 'cash' ? receivedValue - amountValue : 0;
  const banner = useMemo(() => order?.status === 'partially_paid', [order?.status]);

  return (
    <>
      <Dialog open={open && !preview} onOpenChange={(o) => !o && close()}>
        <DialogContent className="flex max-h-[95vh] max-w-lg flex-col overflow-y-auto" onEscapeKeyDown={(e) => e.preventDefault()} onInteractOutside={(e) => e.preventDefault()}>
          {fullyPaid ? (
            <>
              <DialogTitle className="text-center text-2xl text-green-600">Payment Complete!</DialogTitle>
              <DialogDescription className="sr-only">{order?.orderNumber}</DialogDescription>
              <div className="space-y-2 text-center">
                {tokenNumber != null && <p className="text-3xl font-bold" data-testid="payment-token">Token #{tokenNumber}</p>}
                <p className="text-lg" data-testid="payment-complete-total">
                  {formatCurrency(grandTotal)}
                </p>
                {changeDue > 0 && (
                  <p className="text-2xl font-bold" data-testid="payment-change-due">
                    Change Due {formatCurrency(changeDue)}
                  </p>
                )}
                <PointsEarnedNote result={{ loyaltyPointsEarned: points, tierUpgrade: upgrade }} />
              </div>
              <DialogFooter className="flex-row gap-2">
                {!requirePrint && (
                  <Button variant="outline" size="lg" className="flex-1" onClick={finish}>
                    Skip Print <span className="text-xs text-muted-foreground">[Esc]</span>
                  </Button>
                )}
                <Button ref={mainButton} size="lg" className="flex-1" disabled={printing} onClick={receipt}>
                  {settings?.printPreviewEnabled ? 'Preview & Print' : 'Print'} <span className="text-xs opacity-70">[Enter]</span>
                </Button>
              </DialogFooter>
            </>
          ) : (
            <>
              <DialogTitle>Payment{order ? ` - ${order.orderNumber} · Bill ${invoiceSerial(order)}` : ''}</DialogTitle>
              <DialogDescription className="sr-only">Take the payment for this order</DialogDescription>
              {customer && (
                <div className="flex items-center justify-between rounded-md border px-3 py-2 text-sm">
                  <span>
                    <span className="font-medium">{customer.name}</span> {customer.phone}
                    {customer.totalOrders != null && <span className="text-muted-foreground"> ({customer.totalOrders} orders)</span>}
                  </span>
                  <Button variant="ghost" className="h-11" onClick={onChangeCustomer}>
                    Change
                  </Button>
                </div>
              )}
              {banner && (
                <p className="rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
                  Split payment cancelled. Collect the remaining balance to complete this order.
                </p>
              )}
              {!summary ? (
                // Until the back end has answered, the bill's figures are unknown: a zero
                // here would read as a free bill, so none is shown.
                <div className="space-y-2 rounded-md bg-muted p-3" data-testid="payment-summary" aria-busy={!summaryQuery.isError}>
                  {summaryQuery.isError ? (
                    <>
                      <ErrorBox>Could not load the bill total: {messageOf(summaryQuery.error) || 'no answer'}</ErrorBox>
                      <Button variant="outline" className="h-11 w-full" onClick={() => void summaryQuery.refetch()}>
                        Try Again
                      </Button>
                    </>
                  ) : (
                    <p className="flex items-center gap-2 text-sm text-muted-foreground">
                      <Spinner className="h-5 w-5" />
                      Loading the bill total…
                    </p>
                  )}
                </div>
              ) : (
                <div className="space-y-1 rounded-md bg-muted p-3" data-testid="payment-summary">
                  <div className="flex justify-between">
                    <span>Total</span>
                    <span className="font-semibold" data-testid="payment-total">
                      {formatCurrency(grandTotal)}
                    </span>
                  </div>
                  {(summary?.totalPaid ?? 0) > 0 && (
                    <div className="flex justify-between text-green-700 dark:text-green-400">
                      <span>Paid</span>
                      <span>{formatCurrency(summary?.totalPaid ?? 0)}</span>
                    </div>
                  )}
                  <div className="flex justify-between text-lg font-bold">
                    <span>Due</span>
                    <span data-testid="payment-due">{formatCurrency(remaining)}</span>
                  </div>
                </div>
              )}
              {payments.length > 0 && (
                <div className="text-sm">
                  <div className="font-medium">Payments Made</div>
                  <ul>
                    {payments.map((p) => (
                      <li key={p.id} className="flex justify-between">
                        <span>{methodName(p.paymentMethod)}</span>
                        <span className={p.status === 'cancelled' ? 'line-through' : undefined}>{formatCurrency(p.amount)}</span>
                      </li>
                    ))}
                  </ul>
                </div>
              )}
              <div className="grid grid-cols-3 gap-2" role="radiogroup" aria-label="Payment method">
                {methods.map((m) => (
                  <button
                    key={m.value}
                    type="button"
                    role="radio"
                    aria-checked={method === m.value}
                    title={m.key ? `Press ${m.key}` : undefined}
                    onClick={() => choose(m.value)}
                    className={mergeClasses(
                      'relative min-h-12 rounded-md border text-sm font-semibold',
                      method === m.value ? 'border-primary bg-primary text-primary-foreground' : 'hover:bg-accent',
                    )}
                  >
                    {m.label}
                    {m.key && <span className="absolute right-1 top-0.5 text-[10px] opacity-70">{m.key}</span>}
                  </button>
                ))}
              </div>
              {method !== 'complimentary' && (
                <Field label="Amount" id="payment-amount">
                  <input id="payment-amount" type="number" step="0.01" min="0" value={amount} onChange={(e) => setAmount(e.target.value)} className={inputClass} />
                </Field>
              )}
              {method === 'cash' && (
                <>
                  <Field label="Received Amount" id="payment-received">
                    <input id="payment-received" type="number" step="0.01" min="0" value={received} onChange={(e) => setReceived(e.target.value)} className={inputClass} />
                  </Field>
                  {change > 0 && (
                    <div className="flex justify-between font-semibold text-green-700 dark:text-green-400">
                      <span>Change</span>
                      <span data-testid="payment-change">{formatCurrency(change)}</span>
                    </div>
                  )}
                </>
              )}
              {method === 'card' && networks.length > 0 && (
                <Field label="Card Network" optional id="payment-network">
                  <select id="payment-network" value={cardNetwork} onChange={(e) => setCardNetwork(e.target.value)} className={inputClass}>
                    <option value="">Select network</option>
                    {networks.map((n) => (
                      <option key={n} value={n.toLowerCase()}>
                        {n}
                      </option>
                    ))}
                  </select>
                </Field>
              )}
              {(method === 'card' || method === 'upi' || method === 'wallet') && (
                <Field label="Reference Number" optional id="payment-reference">
                  <input id="payment-reference" value={reference} placeholder="Transaction ID" onChange={(e) => setReference(e.target.value)} className={inputClass} />
                </Field>
              )}
              {method === 'credit' &&
                (customer ? (
                  <div className="space-y-2 rounded-md border p-3 text-sm" data-testid="credit-check">
                    {credit && (
                      <>
                        <Row label="Credit Limit" value={formatCurrency(credit.creditLimit)} />
                        <Row label={credit.creditBalance < 0 ? 'Refund Owed' : 'Outstanding'} value={formatCurrency(Math.abs(credit.creditBalance))} />
                        <Row label="Available" value={formatCurrency(credit.availableCredit)} />
                        {credit.warning && <p className="text-amber-700 dark:text-amber-400">{credit.warning}</p>}
                        {!credit.eligible && credit.reason && <p className="text-red-600">{credit.reason}</p>}
                      </>
                    )}
                    <Field label="Notes" optional id="payment-credit-notes">
                      <input id="payment-credit-notes" value={creditNotes} placeholder="e.g. Regular customer, approved by manager" onChange={(e) => setCreditNotes(e.target.value)} className={inputClass} />
                    </Field>
                  </div>
                ) : (
                  <div className="flex items-center justify-between rounded-md border p-3 text-sm">
                    <span>Customer required for credit payment</span>
                    <Button variant="outline" className="h-11" onClick={onChangeCustomer}>
                      Select Customer
                    </Button>
                  </div>
                ))}
              {kotWarning && (
                <div className="space-y-2 rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200" role="alert">
                  <p>{kotWarning}</p>
                  <div className="flex gap-2">
                    <Button variant="outline" className="h-11 flex-1" onClick={() => setKotWarning(undefined)}>
                      Wait
                    </Button>
                    <Button className="h-11 flex-1" disabled={sending} onClick={() => void pay(true)}>
                      Pay Anyway
                    </Button>
                  </div>
                </div>
              )}
              {billMoved && (
                <p role="status" className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200" data-testid="payment-bill-moved">
                  {billMoved}
                </p>
              )}
              <RefusalOrTakeOver
                error={error}
                tableNumber={order?.tableNumber ?? undefined}
                act={method === 'complimentary' ? 'Mark as Comp' : 'Pay'}
                onTakenOver={goOnAfterTakeOver}
              />
              <DialogFooter className="flex-row gap-2">
                <Button variant="outline" size="lg" className="flex-1" disabled={sending} onClick={close}>
                  Cancel <span className="text-xs text-muted-foreground">[Esc]</span>
                </Button>
                <Button ref={mainButton} size="lg" className="flex-1" disabled={!ready || sending} onClick={() => void pay()}>
                  {method === 'complimentary' ? 'Mark as Comp' : 'Add Payment'} <span className="text-xs opacity-70">[Enter]</span>
                </Button>
              </DialogFooter>
            </>
          )}
        </DialogContent>
      </Dialog>
      <PrintPreviewDialog
        open={Boolean(preview)}
        onClose={() => setPreview(undefined)}
        title="Print Preview"
        content={preview?.bill ?? ''}
        secondTitle={preview?.slip !== undefined ? 'Token Slip Preview' : undefined}
        secondContent={preview?.slip}
        printing={printing}
        onPrint={() => void printReceipt()}
      />
    </>
  );
}

const inputClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';

function Field({ label, id, optional, children }: { label: string; id: string; optional?: boolean; children: React.ReactNode }) {
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label} {optional && <span className="text-xs text-muted-foreground">(Optional)</span>}
      </label>
      {children}
    </div>
  );
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between">
      <span className="text-muted-foreground">{label}</span>
      <span>{value}</span>
    </div>
  );
}
