// The food count: pick a location, type what is on the shelves item by item, review the
// differences and complete with the manager PIN, which books them as adjustments. A count left
// open (the panel closed half way) is offered again at its location, to resume or to cancel,
// since the back end starts no second count there while one is in progress.
import { useMemo, useState } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { ErrorLine, Field, NamedOptions, selectClass } from '@/components/ui/field';
import { Check, CircleCheck, LoaderCircle } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { FoodCountCompletion, FoodCountEntry, FoodCountItem, FoodCountSheet, FoodPhysicalCount } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { inventoryApi } from '../api';
import { useStorageLocations } from '../hooks/use-stock';

type Step = 'setup' | 'counting' | 'review' | 'approve' | 'complete';

/** The refusal's own text, or the fallback when it has none. */
const reasonOf = (e: unknown, fallback: string) => errorMessage(e) || fallback;
const fixed3 = (n: number) => n.toFixed(3);
const signedMoney = (n: number) => `${n < 0 ? '-' : '+'}${formatCurrency(Math.abs(n))}`;

const countKeys = {
  all: queryKey(QUERY_ROOTS.foodPhysicalCount),
  history: (locationId: string) => queryKey(QUERY_ROOTS.foodPhysicalCount, 'history', locationId),
};

function CountBody({ onClose }: { onClose: () => void }) {
  const token = useAuthStore((s) => s.token);
  const queryClient = useQueryClient();
  const locations = useStorageLocations(true);
  const [step, setStep] = useState<Step>('setup');
  const [countId, setCountId] = useState('');
  const [locationId, setLocationId] = useState('');
  const [sheet, setSheet] = useState<FoodCountItem[]>([]);
  const [entries, setEntries] = useState<Map<string, FoodCountEntry>>(new Map());
  const [inputs, setInputs] = useState<Record<string, string>>({});
  const [search, setSearch] = useState('');
  const [saving, setSaving] = useState<Set<string>>(new Set());
  const [pin, setPin] = useState('');
  const [pinError, setPinError] = useState('');
  const [result, setResult] = useState<FoodCountCompletion | null>(null);
  const [askCancel, setAskCancel] = useState(false);

  // The count still open at the chosen location, if any: it is offered to resume or cancel.
  const history = useQuery({
    queryKey: countKeys.history(locationId),
    queryFn: () => inventoryApi.getFoodPhysicalCountHistory(locationId),
    enabled: Boolean(token) && Boolean(locationId) && step === 'setup',
    staleTime: 0,
  });
  const open: FoodPhysicalCount | undefined = history.data?.find((c) => c.status === 'in_progress' && c.countCategory === 'food');

  const load = (data: FoodCountSheet) => {
    setCountId(data.count.id);
    setSheet(data.stockItems);
    setEntries(new Map(data.items.map((e) => [e.stockItemId, e])));
    setInputs(Object.fromEntries(data.items.map((e) => [e.stockItemId, String(e.countedQuantity)])));
    setStep('counting');
  };
  const start = useMutation({
    mutationFn: () => inventoryApi.startFoodPhysicalCount(locationId),
    onSuccess: (data) => {
      load(data);
      notify.success('Physical count started', { description: 'Enter counted quantities below' });
    },
    onError: (e) => {
      notify.error('Failed to start count', { description: reasonOf(e, 'Failed to start count') });
      // A refusal is most often a count already open here: look again, so it is offered.
      void queryClient.invalidateQueries({ queryKey: countKeys.history(locationId) });
    },
  });
  const resume = useMutation({
    mutationFn: (id: string) => inventoryApi.getFoodPhysicalCount(id),
    onSuccess: (data) => {
      load(data);
      notify.success('Physical count resumed', { description: 'Enter counted quantities below' });
    },
    onError: (e) => notify.error('Failed to resume count', { description: reasonOf(e, 'Failed to resume count') }),
  });
  const cancel = useMutation({
    mutationFn: (id: string) => inventoryApi.cancelFoodPhysicalCount(id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: countKeys.all }),
  });
  const complete = useMutation({
    mutationFn: (managerPin: string) => inventoryApi.completeFoodPhysicalCount(countId, managerPin),
    onSuccess: (r) => {
      setResult(r);
      setStep('complete');
      notify.success('Physical count completed', { description: 'Stock adjustments have been created' });
      return Promise.all([queryClient.invalidateQueries({ queryKey: countKeys.all }), queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.inventory] })]);
    },
    onError: (e) => setPinError(reasonOf(e, 'Failed to complete count')),
  });

  const save = async (item: FoodCountItem) => {
    const text = inputs[item.stockItemId] ?? '';
    if (!countId || text.trim() === '') return;
    const value = Number(text);
    if (Number.isNaN(value) || value < 0) return;
    if (entries.get(item.stockItemId)?.countedQuantity === value) return;
    setSaving((s) => new Set(s).add(item.stockItemId));
    try {
      const entry = await inventoryApi.recordFoodCountItem(countId, item.stockItemId, value);
      setEntries((m) => new Map(m).set(item.stockItemId, entry));
    } catch (e) {
      notify.error('Failed to save item', { description: reasonOf(e, 'Failed to save') });
    } finally {
      setSaving((s) => {
        const next = new Set(s);
        next.delete(item.stockItemId);
        return next;
      });
    }
  };
  const confirm = () => {
    if (!pin.trim()) return setPinError('Manager PIN is required');
    setPinError('');
    complete.mutate(pin.trim());
  };

  const shown = useMemo(() => sheet.filter((i) => i.name.toLowerCase().includes(search.toLowerCase())), [sheet, search]);
  // In the order the items were first saved here: a Map keeps its insertion order.
  const variances = [...entries.values()].filter((e) => Math.abs(e.variance) > 0.001);
  const reviewTotal = variances.reduce((sum, e) => sum + e.varianceValue, 0);

  const body = () => {
    switch (step) {
      case 'setup':
        return (
          <div className="space-y-4">
            <div className="rounded-md border p-3">
              <p className="font-medium">Food Physical Count</p>
              <p className="text-sm text-muted-foreground">
                Compare actual stock quantities against system records. Enter the counted quantity for each ingredient. Variances will be used to create stock adjustments.
              </p>
            </div>
            <Field id="count-location" label="Location *" hint="Select the location whose stock you are counting">
              <select id="count-location" className={selectClass} value={locationId} onChange={(e) => setLocationId(e.target.value)}>
                <NamedOptions items={locations.data ?? []} placeholder="Select storage location" />
              </select>
            </Field>
            {open && (
              <div className="space-y-2 rounded-md border border-amber-400 bg-amber-50 p-3 text-sm dark:bg-amber-900/20" role="alert" data-testid="open-count">
                <p>
                  A count started on {open.countDate} at {open.countTime.slice(0, 5)} by {open.countedBy} is still in progress at this location. Resume it, or cancel it to start a new one.
                </p>
                <div className="flex gap-2">
                  <Button className="h-10" disabled={resume.isPending} onClick={() => resume.mutate(open.id)}>
                    {resume.isPending ? 'Loading...' : 'Resume Count'}
                  </Button>
                  <Button variant="outline" className="h-10" disabled={cancel.isPending} onClick={() => setAskCancel(true)}>
                    Cancel That Count
                  </Button>
                </div>
              </div>
            )}
          </div>
        );
      case 'counting':
        return (
          <div className="space-y-3">
            <div className="flex items-center gap-2">
              <Input className="h-11" placeholder="Search items..." aria-label="Search items..." value={search} onChange={(e) => setSearch(e.target.value)} />
              <Badge variant="secondary" className="whitespace-nowrap">
                {entries.size} / {sheet.length} counted
              </Badge>
            </div>
            {shown.length === 0 ? (
              <p className="py-6 text-center text-muted-foreground">{sheet.length === 0 ? 'No stock items at this location' : 'No items match your search'}</p>
            ) : (
              <ul className="space-y-2">
                {shown.map((item) => {
                  const has = entries.has(item.stockItemId);
                  const busy = saving.has(item.stockItemId);
                  return (
                    <li key={item.stockItemId} className={mergeClasses('flex items-center gap-3 rounded-md border p-2', has && 'border-green-400 bg-green-50 dark:bg-green-900/20')} data-testid="count-item">
                      <div className="min-w-0 flex-1">
                        <div className="font-medium">{item.name}</div>
                        <div className="text-xs text-muted-foreground">
                          System: {fixed3(item.systemQuantity)} {item.unit}
                        </div>
                      </div>
                      <Input
                        type="number"
                        min={0}
                        step={0.001}
                        placeholder="0"
                        className="h-11 w-28"
                        aria-label={`Counted ${item.name}`}
                        value={inputs[item.stockItemId] ?? ''}
                        onChange={(e) => setInputs((x) => ({ ...x, [item.stockItemId]: e.target.value }))}
                        onBlur={() => void save(item)}
                        onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
                      />
                      <span className="w-10 text-sm">{item.unit}</span>
                      <span className="w-5">{busy ? <LoaderCircle className="h-4 w-4 animate-spin" /> : has ? <Check className="h-4 w-4 text-green-600" aria-label="Saved" /> : null}</span>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        );
      case 'review':
        return (
          <div className="space-y-3">
            <div className="flex gap-6 text-sm">
              <span>
                Items counted: <strong>{entries.size}</strong>
              </span>
              <span>
                Items with variance: <strong>{variances.length}</strong>
              </span>
            </div>
            {variances.length === 0 ? (
              <div className="rounded-md border p-6 text-center">
                <p className="font-medium">No variances found</p>
                <p className="text-sm text-muted-foreground">All counted quantities match the system</p>
              </div>
            ) : (
              <table className="w-full text-sm">
                <thead>
                  <tr className="border-b text-left">
                    <th className="p-2">Item</th>
                    <th className="p-2 text-right">System</th>
                    <th className="p-2 text-right">Counted</th>
                    <th className="p-2 text-right">Variance</th>
                    <th className="p-2 text-right">Value</th>
                  </tr>
                </thead>
                <tbody>
                  {variances.map((e) => (
                    <tr key={e.stockItemId} className={mergeClasses('border-b', e.variance < 0 ? 'text-red-600' : 'text-green-700')}>
                      <td className="p-2">
                        {e.stockItemName}
                        <div className="text-xs text-muted-foreground">{e.stockItemUnit}</div>
                      </td>
                      <td className="p-2 text-right">{fixed3(e.systemQuantity)}</td>
                      <td className="p-2 text-right">{fixed3(e.countedQuantity)}</td>
                      <td className="p-2 text-right">
                        {e.variance >= 0 ? '+' : ''}
                        {fixed3(e.variance)}
                      </td>
                      <td className="p-2 text-right">{signedMoney(e.varianceValue)}</td>
                    </tr>
                  ))}
                </tbody>
                <tfoot>
                  <tr className={reviewTotal < 0 ? 'text-red-600' : 'text-green-700'}>
                    <td className="p-2 font-medium" colSpan={4}>
                      Total variance value
                    </td>
                    <td className="p-2 text-right font-semibold">{signedMoney(reviewTotal)}</td>
                  </tr>
                </tfoot>
              </table>
            )}
          </div>
        );
      case 'approve':
        return (
          <div className="space-y-3">
            <p className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-900/30 dark:text-amber-200">
              Completing the count will create stock adjustment movements for all variances. This action cannot be undone.
            </p>
            <ManagerPinField
              id="count-pin"
              autoFocus
              value={pin}
              onChange={(digits) => {
                setPin(digits);
                setPinError('');
              }}
              onKeyDown={(e) => e.key === 'Enter' && confirm()}
            />
            <ErrorLine>{pinError}</ErrorLine>
          </div>
        );
      case 'complete':
        return (
          result && (
            <div className="space-y-3 text-center">
              <CircleCheck className="mx-auto h-14 w-14 text-green-600" />
              <p className="text-lg font-semibold">Count Completed</p>
              <p className="text-sm text-muted-foreground">Stock adjustments have been applied</p>
              <dl className="mx-auto grid max-w-xs grid-cols-2 gap-1 text-left text-sm">
                <dt>Items counted</dt>
                <dd className="text-right">{result.totalItemsCounted}</dd>
                <dt>Items with variance</dt>
                <dd className="text-right">{result.itemsWithVariance}</dd>
                <dt>Adjustments created</dt>
                <dd className="text-right">{result.adjustmentsCreated}</dd>
                <dt>Total variance value</dt>
                <dd className={mergeClasses('text-right', result.totalVarianceValue < 0 ? 'text-red-600' : 'text-green-700')}>{formatCurrency(Math.abs(result.totalVarianceValue))}</dd>
              </dl>
            </div>
          )
        );
    }
  };

  const footer = () => {
    switch (step) {
      case 'setup':
        return (
          <>
            <Button variant="outline" className="h-11" onClick={onClose}>
              Close
            </Button>
            <Button
              className="h-11"
              disabled={start.isPending}
              onClick={() => (locationId ? start.mutate() : notify.error('Please select a location'))}
            >
              {start.isPending ? 'Starting...' : 'Start Count'}
            </Button>
          </>
        );
      case 'counting':
        return (
          <>
            <Button variant="outline" className="h-11" onClick={() => setAskCancel(true)}>
              Cancel Count
            </Button>
            <Button className="h-11" disabled={entries.size === 0} onClick={() => setStep('review')}>
              Review
            </Button>
          </>
        );
      case 'review':
        return (
          <>
            <Button variant="outline" className="h-11" onClick={() => setStep('counting')}>
              Back to Counting
            </Button>
            <Button className="h-11" onClick={() => setStep('approve')}>
              Approve & Complete
            </Button>
          </>
        );
      case 'approve':
        return (
          <>
            <Button variant="outline" className="h-11" onClick={() => setStep('review')}>
              Back
            </Button>
            <Button className="h-11" disabled={complete.isPending || pin.length < 4} onClick={confirm}>
              {complete.isPending ? 'Completing...' : 'Confirm'}
            </Button>
          </>
        );
      case 'complete':
        return (
          <Button className="h-11" onClick={onClose}>
            Close
          </Button>
        );
    }
  };

  // From the counting step the cancel ends this panel's count; from the set-up step it ends
  // the count left open at the chosen location, and the panel stays to start a new one.
  const cancelTarget = step === 'setup' ? open?.id : countId;
  return (
    <>
      <header className="flex items-center gap-2 border-b px-4 py-3">
        <SheetTitle className="text-lg">Food Physical Count</SheetTitle>
        <SheetDescription className="sr-only">Count the stock of one location and book the differences</SheetDescription>
        {step === 'counting' && <Badge className="bg-blue-600">In Progress</Badge>}
        {step === 'complete' && <Badge className="bg-green-600">Completed</Badge>}
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto p-4">{body()}</div>
      <footer className="flex justify-end gap-2 border-t px-4 py-3">{footer()}</footer>
      <ConfirmDialog
        open={askCancel}
        onOpenChange={setAskCancel}
        title="Cancel Physical Count?"
        description="Are you sure you want to cancel this count? All recorded quantities will be discarded."
        cancelText="Keep Counting"
        confirmText="Cancel Count"
        loadingText="Cancelling..."
        variant="destructive"
        loading={cancel.isPending}
        onConfirm={() => {
          if (!cancelTarget) return;
          cancel.mutate(cancelTarget, {
            onSuccess: () => {
              notify.success('Count cancelled');
              setAskCancel(false);
              if (step !== 'setup') onClose();
            },
            onError: (e) => notify.error('Failed to cancel', { description: reasonOf(e, 'Failed to cancel count') }),
          });
        }}
      />
    </>
  );
}

/** The panel; closing it forgets everything typed, but not a count left open at the back end. */
export function FoodPhysicalCountPanel({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
      <SheetContent side="right" hideCloseButton className="flex h-full w-full flex-col gap-0 p-0 sm:max-w-xl" data-testid="food-count-panel">
        {open && <CountBody onClose={onClose} />}
      </SheetContent>
    </Sheet>
  );
}
