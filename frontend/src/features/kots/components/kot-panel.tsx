// The billing screen's "KOTs" side panel: the kitchen's unfinished tickets by station,
// moved on, rushed or cancelled from the counter. It keeps its list and its event
// subscription while the billing screen is shown, also while the panel is closed.
import { useEffect, useRef, useState } from 'react';
import { useQueries, useQueryClient } from '@tanstack/react-query';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Ban, RefreshCw } from '@/components/ui/icons';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CancelKotResult, Kot } from '@/lib/bindings';
import { formatTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { isDesktopShell } from '@/lib/platform';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { heldTableOf } from '@/lib/table-holds';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { kotApi } from '../api';
import { useKotEvents } from '../hooks/use-kot-events';
import {
  CANCEL_REASONS,
  PANEL_STATUS,
  PANEL_STATUSES,
  ageMinutes,
  ageText,
  cancelNeedsPin,
  cancelReason,
  cancelledText,
  groupByStation,
  itemsInKotText,
  ordersCountText,
  pinComplete,
} from '../rules';

export interface KotPanelProps {
  /** The order in the cart, whose lines follow a cancellation. */
  currentOrderId: string | null;
  onOrderCancelled: () => void;
  onLinesCancelled: (orderItemIds: string[]) => void;
}

function usePanelKots() {
  const token = useAuthStore((s) => s.token);
  const results = useQueries({
    queries: PANEL_STATUSES.map((status) => ({
      queryKey: queryKey(QUERY_ROOTS.kots, 'panel', status),
      queryFn: () => kotApi.getKots(undefined, undefined, status),
      enabled: Boolean(token) && isDesktopShell(),
      staleTime: 10_000,
      refetchInterval: 15_000,
    })),
  });
  const kots = results.flatMap((r) => r.data ?? []);
  return { kots, loading: results.some((r) => r.isLoading), refetch: () => results.forEach((r) => void r.refetch()) };
}

export function KotPanel({ currentOrderId, onOrderCancelled, onLinesCancelled }: KotPanelProps) {
  const [open, setOpen] = useState(false);
  const [cancelling, setCancelling] = useState<Kot | null>(null);
  const [statusBusy, setStatusBusy] = useState(false);
  const [priorityBusy, setPriorityBusy] = useState(false);
  const client = useQueryClient();
  const { kots, loading, refetch } = usePanelKots();
  useKotEvents({ enableSound: false, enableFlash: false });
  const now = Date.now();

  const stale = (...roots: string[]) => Promise.all(roots.map((r) => client.invalidateQueries({ queryKey: [r] })));

  const advance = async (kot: Kot) => {
    const next = PANEL_STATUS[kot.status]?.next;
    if (!next) return;
    setStatusBusy(true);
    try {
      await kotApi.updateKotStatus(kot.id, { status: next.status });
      await stale(QUERY_ROOTS.kots, QUERY_ROOTS.orders);
    } catch (e) {
      notify.error(errorMessage(e));
    } finally {
      setStatusBusy(false);
    }
  };

  const toggleRush = async (kot: Kot) => {
    const rush = kot.priority !== 'rush';
    setPriorityBusy(true);
    try {
      await kotApi.updateKotPriority(kot.id, { priority: rush ? 'rush' : 'normal' });
      notify.success(rush ? 'Marked as Rush' : 'Rush removed');
      await stale(QUERY_ROOTS.kots);
    } catch (e) {
      notify.error(errorMessage(e));
    } finally {
      setPriorityBusy(false);
    }
  };

  const cancelled = async (kot: Kot, r: CancelKotResult) => {
    await stale(QUERY_ROOTS.kots, QUERY_ROOTS.orders, QUERY_ROOTS.tables, ...(r.inventoryRestored || r.wastageRecorded ? [QUERY_ROOTS.inventory] : []));
    notify.success(cancelledText(kot.kotNumber, r));
    if (currentOrderId && currentOrderId === kot.orderId) {
      if (r.orderCancelled) onOrderCancelled();
      else onLinesCancelled(r.cancelledOrderItemIds);
    }
    refetch();
    setCancelling(null);
  };

  const groups = groupByStation(kots);
  return (
    <>
      <Button variant="outline" className="h-11 px-3" onClick={() => setOpen(true)}>
        KOTs
      </Button>
      <Sheet open={open} onOpenChange={(o) => !o && setOpen(false)}>
        <SheetContent side="right" className="flex w-full max-w-md flex-col gap-3">
          <div className="flex items-center justify-between pr-8">
            <SheetTitle>Kitchen Orders (KOT)</SheetTitle>
            <Button variant="outline" className="h-10" onClick={refetch}>
              <RefreshCw className="h-4 w-4" />
              Refresh
            </Button>
          </div>
          <SheetDescription className="sr-only">Kitchen Orders (KOT)</SheetDescription>
          <div className="min-h-0 flex-1 space-y-4 overflow-y-auto overscroll-contain">
            {loading ? (
              <div className="flex justify-center py-10">
                <Spinner />
              </div>
            ) : groups.length === 0 ? (
              <p className="py-10 text-center text-muted-foreground">No active kitchen orders</p>
            ) : (
              groups.map((g) => (
                <section key={g.station} aria-label={g.station}>
                  <h3 className="mb-2 text-sm font-bold">
                    {g.station.toUpperCase()} <span className="font-normal text-muted-foreground">{ordersCountText(g.kots.length)}</span>
                  </h3>
                  <ul className="space-y-2">
                    {g.kots.map((kot) => {
                      const s = PANEL_STATUS[kot.status];
                      const rush = kot.priority === 'rush';
                      const open = kot.status !== 'completed' && kot.status !== 'cancelled';
                      return (
                        <li key={kot.id} data-testid="kot-panel-card" className={mergeClasses('rounded-lg border bg-card p-3', rush && 'border-red-600 ring-2 ring-red-500')}>
                          <div className="flex items-center gap-2">
                            <span className="text-lg font-bold">{kot.kotNumber}</span>
                            <span className={mergeClasses('rounded-full px-2 py-0.5 text-xs font-semibold', s?.badge)}>{s?.label ?? kot.status}</span>
                            {open && (
                              <div className="ml-auto flex gap-1">
                                <Button
                                  variant={rush ? 'destructive' : 'outline'}
                                  className="h-10"
                                  title={rush ? 'Remove Rush' : 'Mark as Rush'}
                                  disabled={priorityBusy}
                                  onClick={() => void toggleRush(kot)}
                                >
                                  {rush ? 'Rush!' : 'Rush'}
                                </Button>
                                <Button variant="outline" className="h-10 w-10 p-0" title="Cancel KOT" aria-label="Cancel KOT" onClick={() => setCancelling(kot)}>
                                  <Ban className="h-4 w-4" />
                                </Button>
                              </div>
                            )}
                          </div>
                          <div className="mt-1 text-xs text-muted-foreground">
                            {formatTime(kot.createdAt)} · {ageText(ageMinutes(kot.createdAt, now))}
                          </div>
                          <ul className="mt-2 space-y-1 text-sm">
                            {kot.items.map((i) => (
                              <li key={i.id}>
                                <div>
                                  {i.quantity}x {i.itemName}
                                </div>
                                {i.variantName && <div className="text-xs text-muted-foreground">{i.variantName}</div>}
                                {(i.addonNames ?? []).map((name, n) => (
                                  <div key={`${n}-${name}`} className="pl-3 text-xs font-medium">
                                    + {name}
                                  </div>
                                ))}
                                {i.notes && <div className="text-xs text-amber-700 dark:text-amber-300">Note: {i.notes}</div>}
                              </li>
                            ))}
                          </ul>
                          {s?.next && (
                            <Button className="mt-2 h-10 w-full" disabled={statusBusy} onClick={() => void advance(kot)}>
                              {s.next.label}
                            </Button>
                          )}
                        </li>
                      );
                    })}
                  </ul>
                </section>
              ))
            )}
          </div>
        </SheetContent>
      </Sheet>
      <CancelKotDialog kot={cancelling} onClose={() => setCancelling(null)} onCancelled={(k, r) => void cancelled(k, r)} />
    </>
  );
}

export function CancelKotDialog({ kot, onClose, onCancelled }: { kot: Kot | null; onClose: () => void; onCancelled: (kot: Kot, r: CancelKotResult) => void }) {
  const [pin, setPin] = useState('');
  const [reason, setReason] = useState<string>(CANCEL_REASONS[0]);
  const [custom, setCustom] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const pinRef = useRef<HTMLInputElement>(null);
  const needsPin = kot ? cancelNeedsPin(kot.status) : false;

  useEffect(() => {
    if (!kot) return;
    setPin('');
    setReason(CANCEL_REASONS[0]);
    setCustom('');
    setError(null);
    if (!cancelNeedsPin(kot.status)) return;
    const t = setTimeout(() => pinRef.current?.focus(), 100);
    return () => clearTimeout(t);
  }, [kot]);

  const confirm = async () => {
    if (!kot) return;
    if (needsPin && !pinComplete(pin)) {
      setError('Please enter a 4-6 digit manager PIN');
      pinRef.current?.focus();
      return;
    }
    const sent = cancelReason(reason, custom);
    if (!sent) {
      setError('Please provide a reason');
      return;
    }
    setRunning(true);
    try {
      const r = await kotApi.cancelKot(kot.id, needsPin ? { reason: sent, managerPin: pin } : { reason: sent });
      onCancelled(kot, r);
    } catch (e) {
      const text = e === undefined || e === null || errorMessage(e) === '' ? 'Failed to cancel KOT' : errorMessage(e);
      setError(text);
      // A table held elsewhere is taken over with the PIN already entered: it stays.
      if (/pin/i.test(text) && !heldTableOf(text, undefined)) {
        setPin('');
        pinRef.current?.focus();
      }
    } finally {
      setRunning(false);
    }
  };

  return (
    <Dialog open={kot !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Cancel KOT</DialogTitle>
          <DialogDescription>
            {kot?.kotNumber} · {kot?.station}
            <br />
            {itemsInKotText(kot?.items.length ?? 0)}
          </DialogDescription>
        </DialogHeader>
        {needsPin ? (
          <div className="rounded-md border border-orange-400 bg-orange-50 p-3 text-orange-900 dark:bg-orange-950/40 dark:text-orange-200">
            <p className="font-semibold">This KOT is being prepared</p>
            <p className="text-sm">Ingredients already used will be recorded as wastage. Manager approval required.</p>
          </div>
        ) : (
          <div className="rounded-md border border-yellow-400 bg-yellow-50 p-3 text-yellow-900 dark:bg-yellow-950/40 dark:text-yellow-200">
            <p className="font-semibold">Cancel this KOT?</p>
            <p className="text-sm">Inventory will be restored automatically.</p>
          </div>
        )}
        {needsPin && (
          <ManagerPinField
            ref={pinRef}
            id="cancel-kot-pin"
            label="Manager PIN"
            className="text-lg"
            value={pin}
            onChange={(digits) => {
              setPin(digits);
              setError(null);
            }}
          />
        )}
        <div className="flex flex-col gap-2">
          <span className="text-sm font-medium">Cancel Reason</span>
          <div className="grid grid-cols-2 gap-2">
            {CANCEL_REASONS.map((r) => (
              <Button key={r} type="button" variant={reason === r ? 'default' : 'outline'} aria-pressed={reason === r} className="h-11" onClick={() => setReason(r)}>
                {r}
              </Button>
            ))}
          </div>
          {reason === 'Other' && (
            <label className="flex flex-col gap-1 text-sm font-medium">
              Specify Reason
              <input className="h-11 rounded-md border bg-background px-3" placeholder="Enter reason..." value={custom} onChange={(e) => setCustom(e.target.value)} />
            </label>
          )}
        </div>
        {error && heldTableOf(error, kot?.tableNumber ?? undefined) ? (
          <RefusalOrTakeOver error={error} tableNumber={kot?.tableNumber ?? undefined} act="Cancel KOT" pin={needsPin ? pin : undefined} onTakenOver={confirm} />
        ) : (
          error && (
            <p role="alert" className="text-sm font-medium text-red-600">
              {error}
            </p>
          )
        )}
        <DialogFooter className="gap-2">
          <Button variant="outline" className="h-11" onClick={onClose}>
            Keep KOT
          </Button>
          <Button variant="destructive" className="h-11" disabled={running || (needsPin && !pinComplete(pin))} onClick={() => void confirm()}>
            {running ? 'Cancelling...' : 'Cancel KOT'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
