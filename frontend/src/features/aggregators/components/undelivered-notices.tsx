// What the till could not tell the platforms, for the owner: each notice that waits for a
// cause only the owner can mend (keys this machine cannot read, a platform switched off), is
// being retried, or was given up, with its reason; a given-up one can be queued again.
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { TriangleAlert } from '@/components/ui/icons';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useRetryAggregatorEvent, useUndeliveredNotices } from '../hooks/aggregator-queries';
import { noticeOrderId, noticeState } from '../order-rules';

export function UndeliveredNotices() {
  const notices = useUndeliveredNotices().data ?? [];
  const retry = useRetryAggregatorEvent();
  if (notices.length === 0) return null;
  const resend = (eventId: number) =>
    retry.mutate(eventId, {
      onSuccess: () => notify.success('Notice queued again'),
      onError: (e) => notify.error(`Failed to send again: ${errorMessage(e)}`),
    });
  return (
    <Card role="region" aria-label="Messages not delivered">
      <CardHeader className="pb-2">
        <CardTitle className="text-base">Messages not delivered to the platforms</CardTitle>
      </CardHeader>
      <CardContent className="p-6 pt-0">
        <ul className="space-y-2">
          {notices.map((n) => {
            const { text, resend: canResend } = noticeState(n, n.platform);
            const order = noticeOrderId(n.payload);
            return (
              <li key={n.id} className="flex items-center gap-2 rounded-md border border-amber-300 bg-amber-50 p-2 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-100" data-testid="undelivered-notice">
                <TriangleAlert className="h-4 w-4 shrink-0" aria-hidden />
                <span className="flex-1">
                  {text}
                  {order && <span className="block text-xs opacity-80">Order {order}</span>}
                </span>
                {canResend && (
                  <Button variant="outline" className="h-11 shrink-0" disabled={retry.isPending} onClick={() => resend(n.id)}>
                    Send Again
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      </CardContent>
    </Card>
  );
}
