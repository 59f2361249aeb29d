// The till's word of each platform order that arrives while it is shown, and of what failed
// on one: a notice the platform never got, an order the kitchen never got.
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { noticeLabel, platformLabel } from '../order-rules';
import { useAggregatorEvents } from './aggregator-queries';

const NOTICE_FOR_MS = 10_000;
const FAILURE_FOR_MS = 30_000;

/** A notice per new order, with "View" (`onView`) unless the order was accepted automatically; a failure notice with "View" always. */
export function useNewOrderNotices(onView: () => void): void {
  const view = { label: 'View', onClick: onView };
  useAggregatorEvents({
    enableSound: true,
    onOrderReceived: (n) =>
      notify.info(`New ${platformLabel(n.platform)} Order`, {
        description: `#${n.platformOrderNumber || n.posOrderNumber} - ${counted(n.itemCount, 'item')} - ${formatCurrency(n.totalAmount)}`,
        duration: NOTICE_FOR_MS,
        action: n.autoAccepted ? undefined : view,
      }),
    onNoticeFailed: (n) =>
      notify.error(`${noticeLabel(n.eventType)} to ${platformLabel(n.platform)} not delivered`, {
        description: n.errorMessage,
        duration: FAILURE_FOR_MS,
        action: view,
      }),
    onKitchenFailed: (n) =>
      notify.error('Platform order not sent to the kitchen', { description: n.error, duration: FAILURE_FOR_MS, action: view }),
  });
}
