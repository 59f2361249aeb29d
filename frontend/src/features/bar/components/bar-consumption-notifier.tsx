// Tells the kitchen display what each bar ticket poured: the event comes once per ticket
// made ready, and the bottle and stock lists it moved are read again.
import { useQueryClient } from '@tanstack/react-query';
import type { BarConsumptionResult } from '@/lib/bindings';
import { useGuardedEvent } from '@/lib/events';
import { notify } from '@/lib/notify';
import { staleBottles } from '../hooks';
import { consumptionNotice } from '../rules';

interface ConsumptionEvent {
  kotId?: string;
  result?: Partial<BarConsumptionResult>;
}

export function BarConsumptionNotifier() {
  const client = useQueryClient();
  useGuardedEvent<ConsumptionEvent>('bar:consumption_deducted', ({ payload }) => {
    void staleBottles(client);
    const r = payload?.result ?? {};
    const result = { totalMlDeducted: r.totalMlDeducted ?? 0, pours: r.pours ?? [], itemsSkipped: r.itemsSkipped ?? 0, skippedReasons: r.skippedReasons ?? [] };
    const notice = consumptionNotice(result);
    if (!notice) return;
    if (notice.kind === 'warning') console.warn(`KOT ${payload?.kotId ?? ''}: Bar consumption partial - ${result.skippedReasons.join(', ')}`);
    notify[notice.kind](notice.title, { description: notice.description, duration: notice.duration });
  });
  return null;
}
