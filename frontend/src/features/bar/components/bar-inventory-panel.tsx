// The bar's working screen: how many bottles are open, what is running low, what waits
// for a manager, and the day's wastage; with bottles opened, wastage recorded and the
// liquor counted from here.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { ChevronDown, ChevronUp, Package, Plus, TriangleAlert, Wine } from '@/components/ui/icons';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import type { OpenBottle, StockItem } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { useDailyWastageSummary, useLiquorStockItems, useOpenBottles, usePendingWastages } from '../hooks';
import { isLowStock, remainingLitres } from '../rules';
import { HeadRow } from './bar-parts';
import { LiquorPhysicalCountSheet } from './liquor-count-sheet';
import { OpenBottleSheet } from './open-bottle-sheet';
import { OpenBottlesList } from './open-bottles-list';
import { PendingBarWastageList } from './pending-wastage-list';
import { RecordBarWastageDialog } from './record-wastage-dialog';
import { WastageHistoryPanel } from './wastage-history-panel';

function Counter({ label, value, note, tone, extra }: { label: string; value: string | number; note: string; tone?: string; extra?: React.ReactNode }) {
  return (
    <div className={mergeClasses('rounded-lg border p-3', extra && 'border-red-500')} role="group" aria-label={label}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className={mergeClasses('text-2xl font-semibold tabular-nums', tone)}>{value}</p>
      <p className="text-xs text-muted-foreground">{note}</p>
      {extra}
    </div>
  );
}

function SealedStockTable({ items, open }: { items: StockItem[]; open: OpenBottle[] }) {
  return (
    <Card>
      <CardHeader className="p-4">
        <CardTitle className="text-lg">Sealed Stock Inventory</CardTitle>
      </CardHeader>
      <CardContent className="p-4 pt-0">
        {items.length === 0 ? (
          <p className="py-6 text-center text-muted-foreground">No liquor items found. Sync bar stock to see inventory.</p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full text-sm" aria-label="Sealed stock">
              <HeadRow columns={['Item', 'Bottle Size', 'Sealed', 'Open', 'Total Bottles', 'Remaining (L)', 'Status']} />
              <tbody>
                {items.map((i) => {
                  const sealed = i.currentSealedBottles ?? 0;
                  const opened = i.currentOpenBottles ?? 0;
                  const low = isLowStock(i);
                  return (
                    <tr key={i.id} className="border-b" data-testid="sealed-stock-row">
                      <td className="py-2 font-medium">{i.name}</td>
                      <td>{i.bottleSizeMl ? `${i.bottleSizeMl}ml` : '-'}</td>
                      <td className="tabular-nums">{sealed}</td>
                      <td className="tabular-nums">{opened}</td>
                      <td className="tabular-nums">{sealed + opened}</td>
                      <td className="tabular-nums">{remainingLitres(i, open).toFixed(3)} L</td>
                      <td>
                        <Badge variant={low ? 'destructive' : 'secondary'}>{low ? 'Low Stock' : 'In Stock'}</Badge>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </CardContent>
    </Card>
  );
}

export function BarInventoryPanel() {
  const bottles = useOpenBottles({ status: 'open' });
  const pending = usePendingWastages();
  const items = useLiquorStockItems();
  const summary = useDailyWastageSummary().data;
  const [tab, setTab] = useState('open-bottles');
  const [lowOpen, setLowOpen] = useState(false);
  const [bottleSheet, setBottleSheet] = useState(false);
  const [wastageDialog, setWastageDialog] = useState(false);
  const [countSheet, setCountSheet] = useState(false);

  const open = bottles.data ?? [];
  const stock = items.data ?? [];
  const pendingCount = pending.data?.length ?? 0;
  const low = stock.filter(isLowStock);
  const barIncidents = summary ? summary.incidentCount - summary.foodIncidentCount : 0;
  const todaysValue = summary?.barWastageValue ?? 0;

  return (
    <div className="space-y-4" data-testid="bar-inventory-panel">
      <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-5">
        <Counter label="Open Bottles" value={open.length} note="Currently in service" />
        <Counter label="Liquor Items" value={stock.length} note="Stock items tracked" />
        <Counter label="Pending Wastage" value={pendingCount} note="Awaiting approval" tone={pendingCount > 0 ? 'text-orange-600' : undefined} />
        <Counter label="Low Stock" value={low.length} note="Items below threshold" tone={low.length > 0 ? 'text-red-600' : undefined} />
        <Counter
          label="Today's Wastage"
          value={formatCurrency(todaysValue)}
          note={`${barIncidents} incident${barIncidents === 1 ? '' : 's'} today`}
          tone={todaysValue > 0 ? 'text-amber-600' : undefined}
          extra={summary?.exceedsFoodThreshold ? <Badge variant="destructive" className="mt-1">FOOD ALERT</Badge> : undefined}
        />
      </div>
      {low.length > 0 && (
        <div className="rounded-lg border border-red-300 bg-red-50 p-3 text-red-900 dark:bg-red-950 dark:text-red-100">
          <button type="button" className="flex min-h-11 w-full items-center gap-2 text-left font-medium" aria-expanded={lowOpen} onClick={() => setLowOpen((o) => !o)}>
            <TriangleAlert className="h-4 w-4" />
            {`Low Stock Alert (${low.length} ${low.length === 1 ? 'item' : 'items'})`}
            {lowOpen ? <ChevronUp className="ml-auto h-4 w-4" /> : <ChevronDown className="ml-auto h-4 w-4" />}
          </button>
          {lowOpen && (
            <div className="mt-2 flex flex-wrap gap-2">
              {low.map((i) => (
                <Badge key={i.id} variant="outline" className="border-red-400">
                  {`${i.name} (${i.currentSealedBottles ?? 0} left)`}
                </Badge>
              ))}
            </div>
          )}
        </div>
      )}
      <div className="flex flex-wrap gap-2">
        <Button className="h-11" onClick={() => setBottleSheet(true)}>
          <Wine className="mr-2 h-4 w-4" />
          Open Bottle
        </Button>
        <Button variant="outline" className="h-11" onClick={() => setWastageDialog(true)}>
          <Plus className="mr-2 h-4 w-4" />
          Record Wastage
        </Button>
        <Button variant="outline" className="h-11" onClick={() => setCountSheet(true)}>
          <Package className="mr-2 h-4 w-4" />
          Physical Count
        </Button>
      </div>
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList className="h-auto flex-wrap">
          <TabsTrigger value="open-bottles" className="min-h-11 gap-2">
            Open Bottles {open.length > 0 && <Badge variant="secondary">{open.length}</Badge>}
          </TabsTrigger>
          <TabsTrigger value="sealed" className="min-h-11 gap-2">
            Sealed Stock {stock.length > 0 && <Badge variant="secondary">{stock.length}</Badge>}
          </TabsTrigger>
          <TabsTrigger value="approvals" className="min-h-11 gap-2">
            Wastage Approvals {pendingCount > 0 && <Badge variant="destructive">{pendingCount}</Badge>}
          </TabsTrigger>
          <TabsTrigger value="history" className="min-h-11">
            Wastage History
          </TabsTrigger>
        </TabsList>
        <TabsContent value="open-bottles">
          <Card>
            <CardHeader className="p-4">
              <CardTitle className="text-lg">Open Bottles</CardTitle>
            </CardHeader>
            <CardContent className="p-4 pt-0">
              <OpenBottlesList onOpenNew={() => setBottleSheet(true)} />
            </CardContent>
          </Card>
        </TabsContent>
        <TabsContent value="sealed">
          <SealedStockTable items={stock} open={open} />
        </TabsContent>
        <TabsContent value="approvals">
          <Card>
            <CardHeader className="p-4">
              <CardTitle className="text-lg">Pending Wastage Approvals</CardTitle>
            </CardHeader>
            <CardContent className="p-4 pt-0">
              <PendingBarWastageList />
            </CardContent>
          </Card>
        </TabsContent>
        <TabsContent value="history">
          <WastageHistoryPanel />
        </TabsContent>
      </Tabs>
      <OpenBottleSheet open={bottleSheet} onOpenChange={setBottleSheet} />
      <RecordBarWastageDialog open={wastageDialog} onOpenChange={setWastageDialog} />
      <LiquorPhysicalCountSheet open={countSheet} onOpenChange={setCountSheet} />
    </div>
  );
}
