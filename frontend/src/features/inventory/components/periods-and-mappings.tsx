// The "Station Mappings" tab (which location each kitchen station's tickets draw stock from)
// and the "Periods" tab (freezing stock up to a date behind the manager PIN, and each frozen
// period's closing stock).
import { useState } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from '@/components/ui/card';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Field, NamedOptions, selectClass } from '@/components/ui/field';
import { ChefHat, LoaderCircle, MapPin, Wine } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Spinner } from '@/components/ui/spinner';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { InventoryPeriod } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { inventoryApi, inventoryKeys, stationLocationApi } from '../api';
import { useStorageLocations } from '../hooks/use-stock';
import { lastDayOfPreviousMonth } from '../stock-rules';

const mappingKey = queryKey(QUERY_ROOTS.stationMappings, 'list');
const periodsKey = queryKey(QUERY_ROOTS.inventory, 'periods');
const periodStockKey = (id: string) => queryKey(QUERY_ROOTS.inventory, 'period-stock', id);

/** A refusal arrives as plain text: that text, or the fallback when there is none. */
const reasonOf = (e: unknown, fallback: string) => errorMessage(e) || fallback;

function StationBadge({ station }: { station: string }) {
  const s = station.toLowerCase();
  if (s === 'kitchen')
    return (
      <Badge className="gap-1 bg-orange-500">
        <ChefHat className="h-3 w-3" /> Kitchen
      </Badge>
    );
  if (s === 'bar')
    return (
      <Badge className="gap-1 bg-purple-600">
        <Wine className="h-3 w-3" /> Bar
      </Badge>
    );
  return (
    <Badge variant="secondary" className="gap-1">
      <MapPin className="h-3 w-3" /> {station}
    </Badge>
  );
}

export function StationMappingsTab() {
  const token = useAuthStore((s) => s.token);
  const mappings = useQuery({ queryKey: mappingKey, queryFn: () => stationLocationApi.getStationLocationMappings(), staleTime: 600_000, enabled: Boolean(token) });
  const locations = useStorageLocations(true);
  const queryClient = useQueryClient();
  const [updating, setUpdating] = useState<string | null>(null);
  const update = useMutation({
    mutationFn: ({ station, locationId }: { station: string; locationId: string }) => stationLocationApi.updateStationLocationMapping(station, locationId),
    onSuccess: (_, v) => {
      notify.success(`Updated ${v.station} station mapping`);
      return queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.stationMappings] });
    },
    onError: (e) => notify.error('Failed to update mapping', { description: reasonOf(e, 'Unknown error') }),
    onSettled: () => setUpdating(null),
  });
  if (mappings.isLoading || locations.isLoading) return <Spinner className="m-8" />;
  const active = locations.data ?? [];
  return (
    <div className="space-y-3 p-4" data-testid="station-mappings-tab">
      <Card>
        <CardHeader>
          <CardTitle className="text-lg">Station Location Mappings</CardTitle>
          <CardDescription>Configure which storage location each kitchen station deducts inventory from when orders are prepared.</CardDescription>
        </CardHeader>
        <CardContent className="space-y-2">
          {active.length === 0 && <p className="rounded-md bg-amber-100 p-2 text-sm text-amber-900">No storage locations found. Please add locations in the Locations tab first.</p>}
          {(mappings.data ?? []).length === 0 ? (
            <div className="flex flex-col items-center gap-1 py-6 text-center text-muted-foreground">
              <MapPin className="h-8 w-8" />
              <p>No station mappings configured.</p>
              <p className="text-sm">Station mappings are automatically created when storage locations are added.</p>
            </div>
          ) : (
            (mappings.data ?? []).map((m) => (
              <div key={m.id} className="flex items-center gap-3" data-testid="station-mapping">
                <div className="flex w-40 items-center gap-1">
                  <StationBadge station={m.station} />
                  {!m.isActive && <Badge variant="outline">Inactive</Badge>}
                </div>
                <span aria-hidden>→</span>
                {updating === m.station ? (
                  <span className="flex items-center gap-2 text-sm text-muted-foreground">
                    <LoaderCircle className="h-4 w-4 animate-spin" /> Updating...
                  </span>
                ) : (
                  <select
                    aria-label={`Location of ${m.station}`}
                    className={mergeClasses(selectClass, 'max-w-xs')}
                    value={m.locationId}
                    disabled={active.length === 0}
                    onChange={(e) => {
                      setUpdating(m.station);
                      update.mutate({ station: m.station, locationId: e.target.value });
                    }}
                  >
                    <NamedOptions items={active} placeholder="Select location" />
                  </select>
                )}
              </div>
            ))
          )}
        </CardContent>
      </Card>
      <div className="rounded-md border p-3 text-sm text-muted-foreground">
        <p className="font-medium text-foreground">How it works</p>
        <p>• When a KOT is created, inventory is deducted from the mapped location for that station.</p>
        <p>• Menu items are assigned to stations (kitchen, bar, etc.) in the menu settings.</p>
        <p>• For example, if "Bar" is mapped to "Bar Storage", drink orders will deduct from that location.</p>
      </div>
    </div>
  );
}

function PeriodClosingStockDialog({ period, onClose }: { period: InventoryPeriod; onClose: () => void }) {
  const token = useAuthStore((s) => s.token);
  const rows = useQuery({ queryKey: periodStockKey(period.id), queryFn: () => inventoryApi.getPeriodClosingStock(period.id), enabled: Boolean(token) });
  const list = rows.data ?? [];
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>
            Closing Stock — {period.periodStart} to {period.periodEnd}
          </DialogTitle>
          <DialogDescription className="sr-only">The stock frozen at the period's end</DialogDescription>
        </DialogHeader>
        {rows.isLoading ? (
          <p>Loading…</p>
        ) : (
          <table className="w-full text-sm">
            <thead>
              <tr className="border-b">
                <th className="p-2 text-left">Item</th>
                <th className="p-2 text-right">Quantity</th>
                <th className="p-2 text-right">Cost / Unit</th>
                <th className="p-2 text-right">Total Value</th>
              </tr>
            </thead>
            <tbody>
              {list.length === 0 ? (
                <tr>
                  <td colSpan={4} className="p-4 text-center text-muted-foreground">
                    No stock snapshot available for this period.
                  </td>
                </tr>
              ) : (
                list.map((r) => (
                  <tr key={r.stockItemId} className="border-b">
                    <td className="p-2">{r.name}</td>
                    <td className="p-2 text-right">{r.quantity.toFixed(3)}</td>
                    <td className="p-2 text-right">{formatCurrency(r.costPerUnit)}</td>
                    <td className="p-2 text-right">{formatCurrency(r.totalValue)}</td>
                  </tr>
                ))
              )}
            </tbody>
            {list.length > 0 && (
              <tfoot>
                <tr>
                  <td colSpan={3} className="p-2 font-medium">
                    Total
                  </td>
                  <td className="p-2 text-right font-semibold">{formatCurrency(list.reduce((s, r) => s + r.totalValue, 0))}</td>
                </tr>
              </tfoot>
            )}
          </table>
        )}
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Close
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function InventoryPeriodsTab() {
  const token = useAuthStore((s) => s.token);
  const periods = useQuery({ queryKey: periodsKey, queryFn: () => inventoryApi.getInventoryPeriods(), staleTime: 300_000, enabled: Boolean(token) });
  const queryClient = useQueryClient();
  const [dialog, setDialog] = useState(false);
  const [endDate, setEndDate] = useState(() => lastDayOfPreviousMonth(new Date()));
  const [pin, setPin] = useState('');
  const [notes, setNotes] = useState('');
  const [viewing, setViewing] = useState<InventoryPeriod | null>(null);
  const freeze = useMutation({
    mutationFn: () => inventoryApi.freezeInventoryPeriod(endDate, pin, notes.trim() || undefined),
    onSuccess: () => {
      notify.success('Inventory period closed successfully.');
      setDialog(false);
      setPin('');
      setNotes('');
      return queryClient.invalidateQueries({ queryKey: inventoryKeys.all });
    },
    onError: (e) => notify.error('Failed to close period.', { description: errorMessage(e) || undefined }),
  });
  const confirm = () => {
    if (!endDate) return notify.error('Please select a period end date.');
    if (!pin) return notify.error('Manager PIN is required.');
    freeze.mutate();
  };
  return (
    <div className="space-y-3 p-4" data-testid="periods-tab">
      <div className="flex items-center justify-between">
        <h3 className="text-lg font-semibold">Inventory Period Closure</h3>
        <Button className="h-11" onClick={() => setDialog(true)}>
          Close Period
        </Button>
      </div>
      {periods.isLoading ? (
        <p>Loading…</p>
      ) : (
        <table className="w-full text-sm">
          <thead>
            <tr className="border-b text-left">
              <th className="p-2">Period</th>
              <th className="p-2">Frozen At</th>
              <th className="p-2">Frozen By</th>
              <th className="p-2">Notes</th>
              <th className="p-2 text-right">Actions</th>
            </tr>
          </thead>
          <tbody>
            {(periods.data ?? []).length === 0 ? (
              <tr>
                <td colSpan={5} className="p-4 text-center text-muted-foreground">
                  No periods closed yet.
                </td>
              </tr>
            ) : (
              (periods.data ?? []).map((p) => (
                <tr key={p.id} className="border-b" data-testid="period-row">
                  <td className="p-2">
                    {p.periodStart} → {p.periodEnd}
                  </td>
                  <td className="p-2">{p.frozenAt}</td>
                  <td className="p-2">{p.frozenBy}</td>
                  <td className="p-2">{p.notes ?? '—'}</td>
                  <td className="p-2 text-right">
                    <Button variant="outline" size="sm" onClick={() => setViewing(p)}>
                      View Stock
                    </Button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      )}
      <Dialog open={dialog} onOpenChange={(o) => !freeze.isPending && setDialog(o)}>
        <DialogContent className="max-w-md">
          <DialogHeader>
            <DialogTitle>Close Inventory Period</DialogTitle>
            <DialogDescription>This will lock all stock movements dated within this period. This cannot be undone.</DialogDescription>
          </DialogHeader>
          <Field id="period-end" label="Period End Date">
            <Input id="period-end" type="date" value={endDate} onChange={(e) => setEndDate(e.target.value)} />
          </Field>
          <ManagerPinField id="period-pin" label="Manager PIN" value={pin} onChange={setPin} onKeyDown={(e) => e.key === 'Enter' && pin.length >= 4 && confirm()} />
          <Field id="period-notes" label="Notes (optional)">
            <Textarea id="period-notes" rows={3} placeholder="e.g. End of March 2026 closure" value={notes} onChange={(e) => setNotes(e.target.value)} />
          </Field>
          <DialogFooter>
            <Button variant="outline" className="h-11" disabled={freeze.isPending} onClick={() => setDialog(false)}>
              Cancel
            </Button>
            <Button className="h-11" disabled={freeze.isPending || pin.length < 4} onClick={confirm}>
              {freeze.isPending ? 'Closing…' : 'Confirm Close'}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      {viewing && <PeriodClosingStockDialog period={viewing} onClose={() => setViewing(null)} />}
    </div>
  );
}
