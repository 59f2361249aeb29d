// The till's word of each platform order that arrives while it is shown.
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { platformLabel } from '../order-rules';
import { useAggregatorEvents } from './aggregator-queries';

const NOTICE_FOR_MS = 10_000;

/** A notice per new order, with "View" (`onView`) unless the order was accepted automatically. */
export function useNewOrderNotices(onView: () => void): void {
  useAggregatorEvents({
    enableSound: true,
    onOrderReceived: (n) =>
      notify.info(`New ${platformLabel(n.platform)} Order`, {
        description: `#${n.platformOrderNumber || n.posOrderNumber} - ${n.itemCount} items - ${formatCurrency(n.totalAmount)}`,
        duration: NOTICE_FOR_MS,
        action: n.autoAccepted ? undefined : { label: 'View', onClick: onView },
      }),
  });
}
