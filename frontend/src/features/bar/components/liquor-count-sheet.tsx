// The liquor count of one bar location: sealed bottles by number and open bottles by
// tenths, completed with the manager PIN into a variance report. A count left open (the
// sheet closed mid-count, another terminal) is found again when its location is chosen,
// to be resumed or cancelled, since the location takes no new count until it ends.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { Slider } from '@/components/ui/form-controls';
import { Sheet, SheetContent, SheetDescription, SheetFooter, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { OpenBottle, PhysicalCount, PhysicalCountItem, PhysicalCountSummary, StockItem } from '@/lib/bindings';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { barApi, barKeys } from '../api';
import { useLiquorStockItems, useOpenBottles, useStorageLocations } from '../hooks';
import { barLocations, countStatusText, openCountVariance, signedMl } from '../rules';
import { Choice, ErrorLine, Field, HeadRow, NotesField, asOptions, shownTime, sizedField } from './bar-parts';
import { MIN_PIN, ManagerPinField, pinRefusal } from '@/components/ui/manager-pin-field';

type Step = 'setup' | 'counting' | 'completed';

const statusVariant = (status: string) => (status === 'cancelled' ? 'destructive' : status === 'completed' ? 'default' : 'secondary');
const capitalised = (status: string) => {
  const text = countStatusText(status);
  return text.charAt(0).toUpperCase() + text.slice(1);
};

function CountRow({
  item,
  bottle,
  line,
  saving,
  onSave,
}: {
  item: StockItem;
  bottle?: OpenBottle;
  line?: PhysicalCountItem;
  saving: boolean;
  onSave: (value: number) => void;
}) {
  const [sealed, setSealed] = useState(String(line?.sealedCount ?? 0));
  const [level, setLevel] = useState(line?.tenthsLevel ?? 5);
  // A refresh that lands while this row's next save runs would undo what was just typed.
  const savingNow = useRef(saving);
  savingNow.current = saving;
  useEffect(() => {
    if (!line || savingNow.current) return;
    if (bottle) setLevel(line.tenthsLevel ?? 5);
    else setSealed(String(line.sealedCount ?? 0));
  }, [line, bottle]);

  const system = Math.round(item.currentSealedBottles ?? 0);
  const entered = parseFloat(sealed);
  const sealedValue = Number.isFinite(entered) ? entered : 0;
  const open = bottle ? openCountVariance(level, bottle.bottleSizeMl, bottle.currentMl) : null;
  return (
    <div className="space-y-2 rounded-md border p-3" data-testid={bottle ? 'open-count-row' : 'sealed-count-row'} aria-label={item.name} role="group">
      <div className="flex items-center gap-2">
        <span className="font-medium">{item.name}</span>
        {saving && <Spinner label="Saving" />}
        <span className="text-xs text-muted-foreground">{bottle ? `Open bottle at ${bottle.locationName ?? ''}` : `${item.bottleSizeMl ?? ''}ml bottles`}</span>
        <Badge variant="outline" className="ml-auto">
          {bottle ? 'open' : 'sealed'}
        </Badge>
      </div>
      {!bottle ? (
        <div className="flex flex-wrap items-end gap-4">
          <label className="text-sm">
            Sealed Bottles Count
            <input
              type="number"
              min={0}
              className={sizedField('w-32')}
              value={sealed}
              onChange={(e) => {
                setSealed(e.target.value);
                const n = parseFloat(e.target.value);
                onSave(Number.isFinite(n) ? n : 0);
              }}
            />
          </label>
          <div className="text-sm">
            <p className="text-muted-foreground">System count</p>
            <p className="font-medium">{system}</p>
          </div>
          {sealedValue !== system && (
            <div className="flex items-center gap-1 text-sm">
              Variance:
              <Badge variant={sealedValue < system ? 'destructive' : 'secondary'}>{`${sealedValue > system ? '+' : ''}${counted(sealedValue - system, 'bottle')}`}</Badge>
            </div>
          )}
        </div>
      ) : (
        <div className="space-y-2 text-sm">
          <p>
            Bottle Level (Tenths): <span className="font-medium">{level}/10</span>
          </p>
          <div className="flex items-center gap-2">
            <span className="text-xs text-muted-foreground">Empty</span>
            <Slider
              min={0}
              max={10}
              step={1}
              value={[level]}
              onValueChange={([v]) => {
                setLevel(v);
                onSave(v);
              }}
            />
            <span className="text-xs text-muted-foreground">Full</span>
          </div>
          {open && (
            <>
              <p>
                Actual (counted): <span className="font-medium">{Math.round(open.actualMl)} ml</span>
                {Math.abs(open.varianceMl) >= 1 && (
                  <Badge variant={open.varianceMl < 0 ? 'destructive' : 'secondary'} className="ml-2">
                    {`${open.varianceMl > 0 ? '+' : ''}${Math.round(open.varianceMl)}ml (${open.percent.toFixed(1)}%)`}
                  </Badge>
                )}
              </p>
              <p className="text-muted-foreground">System (theoretical): {Math.round(bottle?.currentMl ?? 0)} ml</p>
            </>
          )}
        </div>
      )}
    </div>
  );
}

function VarianceTable({ title, lines, surplus }: { title: string; lines: PhysicalCountItem[]; surplus: boolean }) {
  if (lines.length === 0) return null;
  return (
    <section className="space-y-1" aria-label={title}>
      <h4 className="font-semibold">{`${title} (${lines.length})`}</h4>
      <table className="w-full text-sm">
        <HeadRow columns={['Item', 'Type', 'Variance', 'Value']} />
        <tbody>
          {lines.map((l) => (
            <tr key={l.id} className="border-b">
              <td className="py-1">{l.stockItemName || 'Unknown'}</td>
              <td>{l.countType}</td>
              <td>{surplus ? signedMl(l.varianceMl ?? 0) : `${Math.round(l.varianceMl ?? 0)} ml`}</td>
              <td>{formatCurrency(surplus ? (l.varianceValue ?? 0) : Math.abs(l.varianceValue ?? 0))}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

export function LiquorCountSummaryView({ summary }: { summary: PhysicalCountSummary }) {
  const c = summary.count;
  const tone = (n: number) => (n < 0 ? 'text-destructive' : n > 0 ? 'text-green-600' : undefined);
  const value = summary.totalVarianceValue;
  return (
    <div className="space-y-4" data-testid="liquor-count-summary">
      <div className="grid grid-cols-2 gap-2">
        <div className="rounded-md border p-3" role="group" aria-label="Items Counted">
          <p className="text-xs text-muted-foreground">Items Counted</p>
          <p className="text-xl font-semibold">{summary.totalItemsCounted}</p>
        </div>
        <div className="rounded-md border p-3" role="group" aria-label="Total Variance">
          <p className="text-xs text-muted-foreground">Total Variance</p>
          <p className={mergeClasses('text-xl font-semibold', tone(summary.totalVarianceMl))}>{signedMl(summary.totalVarianceMl)}</p>
        </div>
        <div className="rounded-md border p-3" role="group" aria-label="Variance Value">
          <p className="text-xs text-muted-foreground">Variance Value</p>
          <p className={mergeClasses('text-xl font-semibold', tone(value))}>{`${value < 0 ? '-' : ''}${formatCurrency(Math.abs(value))}`}</p>
        </div>
        <div className="rounded-md border p-3" role="group" aria-label="Status">
          <p className="text-xs text-muted-foreground">Status</p>
          <Badge variant={statusVariant(c.status)}>{capitalised(c.status)}</Badge>
        </div>
      </div>
      <section className="space-y-1 text-sm" aria-label="Count Details">
        <h4 className="font-semibold">Count Details</h4>
        <p>Location: {c.locationName || c.locationId}</p>
        <p>Counted By: {c.countedBy}</p>
        <p>Started: {`${c.countDate} ${c.countTime}`}</p>
        {c.completedAt && <p>Completed: {shownTime(c.completedAt)}</p>}
        {c.notes && <p>Notes: {c.notes}</p>}
      </section>
      <VarianceTable title="Shortages" lines={summary.shortageItems} surplus={false} />
      <VarianceTable title="Surpluses" lines={summary.surplusItems} surplus />
      {summary.shortageItems.length === 0 && summary.surplusItems.length === 0 && summary.totalItemsCounted > 0 && (
        <div className="rounded-md border border-green-500 p-3 text-center">
          <p className="font-semibold text-green-700 dark:text-green-400">No Variances Found</p>
          <p className="text-sm text-muted-foreground">Physical count matches system records</p>
        </div>
      )}
    </div>
  );
}

/** The count in progress at a location, if any: the one a new start would be refused for. */
function useCountInProgress(locationId: string, enabled: boolean) {
  const token = useAuthStore((s) => s.token);
  const filter = { locationId, status: 'in_progress' };
  return useQuery({
    queryKey: barKeys.physicalCountHistoryOf(filter),
    queryFn: async (): Promise<PhysicalCount | null> => (await barApi.getPhysicalCountHistory(filter))[0] ?? null,
    enabled: Boolean(token) && Boolean(locationId) && enabled,
    staleTime: 0,
  });
}

export function LiquorPhysicalCountSheet({ open, onOpenChange, existingCountId }: { open: boolean; onOpenChange: (open: boolean) => void; existingCountId?: string }) {
  const client = useQueryClient();
  const token = useAuthStore((s) => s.token);
  const [step, setStep] = useState<Step>(existingCountId ? 'counting' : 'setup');
  const [countId, setCountId] = useState<string | null>(existingCountId ?? null);
  const [locationId, setLocationId] = useState('');
  const [notes, setNotes] = useState('');
  const [setupError, setSetupError] = useState('');
  const [tab, setTab] = useState('sealed');
  const [saving, setSaving] = useState<ReadonlySet<string>>(new Set());
  const [completeOpen, setCompleteOpen] = useState(false);
  const [pin, setPin] = useState('');
  const [pinError, setPinError] = useState('');
  const [cancelOpen, setCancelOpen] = useState(false);
  const [busy, setBusy] = useState<'start' | 'complete' | 'cancel' | 'cancel-earlier' | null>(null);

  const locations = useStorageLocations();
  const items = useLiquorStockItems();
  const bottles = useOpenBottles({ locationId: locationId || undefined, status: 'open' }, open && step !== 'setup');
  const inProgress = useCountInProgress(locationId, open && step === 'setup' && !countId);
  const view = useQuery({
    queryKey: barKeys.physicalCount(countId),
    queryFn: () => barApi.getPhysicalCount(countId as string),
    enabled: Boolean(token) && Boolean(countId) && open,
    staleTime: 10_000,
  });

  useEffect(() => {
    const status = view.data?.count.status;
    if (status === 'completed') setStep('completed');
    else if (status === 'in_progress') {
      setStep('counting');
      setLocationId(view.data?.count.locationId ?? '');
    }
  }, [view.data]);

  const changeOpen = (next: boolean) => {
    if (!next) {
      if (!existingCountId) {
        setStep('setup');
        setCountId(null);
        setLocationId('');
        setNotes('');
        setSetupError('');
      }
      setTab('sealed');
      setPin('');
      setPinError('');
      setCompleteOpen(false);
      setCancelOpen(false);
    }
    onOpenChange(next);
  };

  const staleHistory = () => client.invalidateQueries({ queryKey: [...barKeys.physicalCountHistory] });
  const staleView = (id: string) => client.invalidateQueries({ queryKey: [...barKeys.physicalCount(id)] });

  const start = async () => {
    setSetupError('');
    if (!locationId) return setSetupError('Please select a location');
    setBusy('start');
    try {
      const count = await barApi.startPhysicalCount({ locationId, notes: notes.trim() || undefined });
      setCountId(count.id);
      setStep('counting');
      void staleHistory();
      notify.success('Physical count started', { description: 'Begin counting items below' });
    } catch (e) {
      // The refusal says why (most often a count already running here): show it as it is.
      const text = errorMessage(e) || 'Failed to start count';
      setSetupError(text);
      notify.error('Failed to start count', { description: text });
      void staleHistory();
    } finally {
      setBusy(null);
    }
  };

  const resume = (earlier: PhysicalCount) => {
    setSetupError('');
    setCountId(earlier.id);
  };

  const cancelEarlier = async (earlier: PhysicalCount) => {
    setBusy('cancel-earlier');
    try {
      await barApi.cancelPhysicalCount(earlier.id);
      notify.success('Count cancelled');
      await Promise.all([staleHistory(), staleView(earlier.id)]);
    } catch (e) {
      notify.error('Failed to cancel', { description: errorMessage(e) || 'Failed to cancel count' });
    } finally {
      setBusy(null);
    }
  };

  const save = async (item: StockItem, bottle: OpenBottle | undefined, value: number) => {
    if (!countId) return;
    const key = bottle?.id ?? item.id;
    setSaving((s) => new Set(s).add(key));
    try {
      await barApi.recordPhysicalCountItem({
        physicalCountId: countId,
        stockItemId: item.id,
        openBottleId: bottle?.id,
        countType: bottle ? 'open' : 'sealed',
        ...(bottle ? { tenthsLevel: value } : { sealedCount: value }),
      });
      void staleView(countId);
    } catch (e) {
      notify.error('Failed to save', { description: errorMessage(e) || 'Failed to save count' });
    } finally {
      setSaving((s) => {
        const next = new Set(s);
        next.delete(key);
        return next;
      });
    }
  };

  const complete = async () => {
    if (!countId) return;
    const refusal = pinRefusal(pin);
    if (refusal) return setPinError(refusal);
    setBusy('complete');
    try {
      await barApi.completePhysicalCount(countId, pin.trim());
      await staleView(countId);
      void staleHistory();
      void client.invalidateQueries({ queryKey: [...barKeys.openBottles] });
      void client.invalidateQueries({ queryKey: [...barKeys.liquorStockItems] });
      setStep('completed');
      setCompleteOpen(false);
      setPin('');
      setPinError('');
      notify.success('Physical count completed', { description: 'Variance report is ready' });
    } catch (e) {
      setPinError(errorMessage(e) || 'Failed to complete count');
    } finally {
      setBusy(null);
    }
  };

  const cancel = async () => {
    if (!countId) return;
    setBusy('cancel');
    try {
      await barApi.cancelPhysicalCount(countId);
      void staleView(countId);
      void staleHistory();
      notify.success('Count cancelled');
      changeOpen(false);
    } catch (e) {
      notify.error('Failed to cancel', { description: errorMessage(e) || 'Failed to cancel count' });
    } finally {
      setBusy(null);
    }
  };

  const offered = barLocations(locations.data ?? []);
  const stock = items.data ?? [];
  const lines = view.data?.count.items ?? [];
  const openRows = (bottles.data ?? []).flatMap((b) => {
    const item = stock.find((i) => i.id === b.stockItemId);
    return item ? [{ item, bottle: b }] : [];
  });
  const earlier = step === 'setup' && !countId ? inProgress.data : null;
  const status = step !== 'setup' ? view.data?.count.status : undefined;

  return (
    <Sheet open={open} onOpenChange={changeOpen}>
      <SheetContent side="right" className="flex w-full flex-col sm:max-w-xl">
        <SheetHeader>
          <SheetTitle className="flex items-center gap-2">
            Physical Count
            {status && <Badge variant={statusVariant(status)}>{countStatusText(status)}</Badge>}
          </SheetTitle>
          <SheetDescription className="sr-only">Count the liquor of one bar location</SheetDescription>
        </SheetHeader>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto py-4">
          {step === 'setup' && (
            <>
              <div className="rounded-md border bg-muted/50 p-3 text-sm">
                <p className="font-medium">What is Physical Count?</p>
                <p className="text-muted-foreground">
                  Physical count compares actual inventory against system records. Count all sealed bottles and estimate open bottle levels using the tenths method (0-10 scale).
                </p>
              </div>
              <Field label="Location *" htmlFor="count-location" hint="Select the bar location to count">
                <Choice
                  id="count-location"
                  value={locationId}
                  placeholder="Select bar location"
                  options={asOptions(offered)}
                  onChange={(v) => {
                    setLocationId(v);
                    setSetupError('');
                  }}
                />
              </Field>
              {earlier && (
                <div className="space-y-2 rounded-md border border-amber-400 bg-amber-50 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-100" role="status" data-testid="count-in-progress">
                  <p className="font-medium">A count is already in progress at this location</p>
                  <p>{`Started ${earlier.countDate} ${earlier.countTime} by ${earlier.countedBy}. Resume it, or cancel it to start a new one.`}</p>
                  <div className="flex gap-2">
                    <Button className="h-11" disabled={busy !== null} onClick={() => resume(earlier)}>
                      Resume Count
                    </Button>
                    <Button variant="outline" className="h-11" disabled={busy !== null} onClick={() => void cancelEarlier(earlier)}>
                      {busy === 'cancel-earlier' ? 'Cancelling...' : 'Cancel Earlier Count'}
                    </Button>
                  </div>
                </div>
              )}
              <NotesField id="count-notes" label="Notes (Optional)" placeholder="e.g., End of shift count, monthly audit" value={notes} onChange={setNotes} />
              <ErrorLine text={setupError} />
            </>
          )}
          {step === 'counting' && (
            <>
              <Tabs value={tab} onValueChange={setTab}>
                <TabsList>
                  <TabsTrigger value="sealed" className="min-h-11">{`Sealed (${stock.length})`}</TabsTrigger>
                  <TabsTrigger value="open" className="min-h-11">{`Open (${openRows.length})`}</TabsTrigger>
                </TabsList>
                <TabsContent value="sealed" className="space-y-2">
                  {stock.length === 0 ? (
                    <p className="py-4 text-center text-muted-foreground">No liquor items found</p>
                  ) : (
                    stock.map((item) => (
                      <CountRow
                        key={item.id}
                        item={item}
                        line={lines.find((l) => l.stockItemId === item.id && !l.openBottleId)}
                        saving={saving.has(item.id)}
                        onSave={(v) => void save(item, undefined, v)}
                      />
                    ))
                  )}
                </TabsContent>
                <TabsContent value="open" className="space-y-2">
                  {openRows.length === 0 ? (
                    <p className="py-4 text-center text-muted-foreground">No open bottles at this location</p>
                  ) : (
                    openRows.map(({ item, bottle }) => (
                      <CountRow
                        key={bottle.id}
                        item={item}
                        bottle={bottle}
                        line={lines.find((l) => l.stockItemId === item.id && l.openBottleId === bottle.id)}
                        saving={saving.has(bottle.id)}
                        onSave={(v) => void save(item, bottle, v)}
                      />
                    ))
                  )}
                </TabsContent>
              </Tabs>
              {lines.length > 0 && <p className="text-sm">Items counted: {lines.length}</p>}
            </>
          )}
          {step === 'completed' && view.data && <LiquorCountSummaryView summary={view.data} />}
        </div>
        <SheetFooter className="gap-2">
          {step === 'setup' && (
            <>
              <Button variant="outline" size="lg" onClick={() => changeOpen(false)}>
                Cancel
              </Button>
              <Button size="lg" disabled={busy === 'start'} onClick={() => void start()}>
                {busy === 'start' ? 'Starting...' : 'Start Count'}
              </Button>
            </>
          )}
          {step === 'counting' && (
            <>
              <Button variant="outline" size="lg" onClick={() => setCancelOpen(true)}>
                Cancel Count
              </Button>
              <Button size="lg" onClick={() => setCompleteOpen(true)}>
                Complete Count
              </Button>
            </>
          )}
          {step === 'completed' && (
            <Button size="lg" onClick={() => changeOpen(false)}>
              Close
            </Button>
          )}
        </SheetFooter>
      </SheetContent>
      <Dialog open={completeOpen} onOpenChange={(o) => busy !== 'complete' && (setCompleteOpen(o), o || (setPin(''), setPinError('')))}>
        <DialogContent className="max-w-md">
          <DialogTitle>Complete Physical Count</DialogTitle>
          <DialogDescription>Once completed, the count cannot be modified. Variance report will be generated.</DialogDescription>
          <DialogForm
            onSubmit={() => void complete()}
            onCancel={() => {
              setCompleteOpen(false);
              setPin('');
              setPinError('');
            }}
            submitLabel={busy === 'complete' ? 'Completing...' : 'Complete'}
            submitDisabled={busy === 'complete' || pin.length < MIN_PIN}
          >
            <ManagerPinField id="count-complete-pin" value={pin} onChange={setPin} autoFocus />
            <ErrorLine text={pinError} />
          </DialogForm>
        </DialogContent>
      </Dialog>
      <Dialog open={cancelOpen} onOpenChange={(o) => busy !== 'cancel' && setCancelOpen(o)}>
        <DialogContent className="max-w-md">
          <DialogTitle>Cancel Physical Count?</DialogTitle>
          <DialogDescription>Are you sure you want to cancel this count? All recorded counts will be discarded.</DialogDescription>
          <DialogFooter className="gap-2">
            <Button variant="outline" size="lg" onClick={() => setCancelOpen(false)}>
              Keep Counting
            </Button>
            <Button variant="destructive" size="lg" disabled={busy === 'cancel'} onClick={() => void cancel()}>
              {busy === 'cancel' ? 'Cancelling...' : 'Cancel Count'}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </Sheet>
  );
}
