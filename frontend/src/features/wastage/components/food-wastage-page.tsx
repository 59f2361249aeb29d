// The food wastage page of the inventory panel: today's loss, what waits for a manager, the
// history, and the way in to record more.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { Plus } from '@/components/ui/icons';
import { usePermissions } from '@/lib/auth/permissions';
import { formatCurrency } from '@/lib/format';
import type { WastageBarCalls } from '../api';
import { WastageBarContext, useDailyWastageSummary, usePendingFoodWastages } from '../hooks';
import { initialRange } from '../rules';
import { FoodWastageApprovals } from './food-wastage-approvals';
import { FoodWastageHistory } from './food-wastage-history';
import { RecordFoodWastageDialog, type WastageStock } from './record-food-wastage-dialog';

export interface FoodWastagePageProps {
  bar: WastageBarCalls;
  stock: WastageStock;
}

export function FoodWastagePage({ bar, stock }: FoodWastagePageProps) {
  return (
    <WastageBarContext.Provider value={bar}>
      <Page stock={stock} />
    </WastageBarContext.Provider>
  );
}

function Page({ stock }: { stock: WastageStock }) {
  const { canRecordWastage } = usePermissions();
  const summary = useDailyWastageSummary();
  const pending = usePendingFoodWastages();
  const [view, setView] = useState<'pending' | 'history'>('pending');
  const [recording, setRecording] = useState(false);
  const [range, setRange] = useState(initialRange);
  const pendingCount = pending.data?.length ?? 0;

  return (
    <div className="space-y-4 p-4" data-testid="food-wastage-page">
      <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-3">
        <Card role="group" aria-label="Today's Food Wastage">
          <CardContent className="space-y-1 p-4">
            <p className="text-sm text-muted-foreground">Today's Food Wastage</p>
            <p className="text-2xl font-bold tabular-nums">{formatCurrency(summary.data?.foodWastageValue ?? 0)}</p>
            {summary.data?.exceedsFoodThreshold && <Badge variant="destructive">Exceeds Threshold</Badge>}
          </CardContent>
        </Card>
        <Card role="group" aria-label="Pending Approvals">
          <CardContent className="space-y-1 p-4">
            <p className="text-sm text-muted-foreground">Pending Approvals</p>
            <p className="text-2xl font-bold tabular-nums">{pendingCount}</p>
            {pendingCount > 0 && <p className="text-xs text-orange-700 dark:text-orange-300">Requires manager approval</p>}
          </CardContent>
        </Card>
        {canRecordWastage && (
          <Card>
            <CardContent className="flex h-full items-center justify-center p-4">
              <Button size="touch" className="w-full" onClick={() => setRecording(true)}>
                <Plus className="h-5 w-5" />
                Record Food Wastage
              </Button>
            </CardContent>
          </Card>
        )}
      </div>
      <div className="flex gap-2" role="group" aria-label="Food wastage view">
        <Button variant={view === 'pending' ? 'default' : 'outline'} className="relative h-11" aria-pressed={view === 'pending'} onClick={() => setView('pending')}>
          Pending Approvals
          {pendingCount > 0 && (
            <span className="absolute -right-2 -top-2 flex h-5 min-w-5 items-center justify-center rounded-full bg-red-600 px-1 text-xs text-white" data-testid="pending-count-badge">
              {pendingCount}
            </span>
          )}
        </Button>
        <Button variant={view === 'history' ? 'default' : 'outline'} className="h-11" aria-pressed={view === 'history'} onClick={() => setView('history')}>
          History
        </Button>
      </div>
      <Card>
        <CardContent className="p-4">{view === 'pending' ? <FoodWastageApprovals /> : <FoodWastageHistory from={range.from} to={range.to} onRange={setRange} />}</CardContent>
      </Card>
      <RecordFoodWastageDialog open={recording} onOpenChange={setRecording} stock={stock} />
    </div>
  );
}
