// The sheet "Loyalty Points History": a customer's ledger, newest first, 50 at a time.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Gift, History, RotateCcw, Star, TrendingDown, TrendingUp } from '@/components/ui/icons';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { formatDateTime } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { useLoyaltyTransactions } from '../hooks/use-loyalty';
import { ledgerTime, shortOrderId, timeAgo } from '../rules';

const PAGE = 50;

export const HISTORY_FILTERS = [
  ['all', 'All Transactions'],
  ['earn', 'Points Earned'],
  ['redeem', 'Points Redeemed'],
  ['expire', 'Points Expired'],
  ['bonus', 'Bonus Points'],
  ['adjust', 'Adjustments'],
  ['reversal', 'Reversals'],
  ['restore', 'Restored Points'],
] as const;

const BADGES: Record<string, [label: string, className: string]> = {
  earn: ['Earned', 'bg-emerald-100 text-emerald-800 dark:bg-emerald-950 dark:text-emerald-200'],
  redeem: ['Redeemed', 'bg-blue-100 text-blue-800 dark:bg-blue-950 dark:text-blue-200'],
  expire: ['Expired', 'bg-orange-100 text-orange-800 dark:bg-orange-950 dark:text-orange-200'],
  bonus: ['Bonus', 'bg-purple-100 text-purple-800 dark:bg-purple-950 dark:text-purple-200'],
  adjust: ['Adjusted', 'bg-muted text-muted-foreground'],
  reversal: ['Reversed', 'bg-red-100 text-red-800 dark:bg-red-950 dark:text-red-200'],
  restore: ['Restored', 'bg-emerald-100 text-emerald-800 dark:bg-emerald-950 dark:text-emerald-200'],
};

const ICONS: Record<string, typeof Star> = { earn: TrendingUp, redeem: Gift, expire: TrendingDown, bonus: Star, reversal: RotateCcw, restore: RotateCcw };

export function LoyaltyHistorySheet({
  open,
  onOpenChange,
  customerId,
  customerName,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  customerId: string | undefined;
  customerName: string;
}) {
  const [limit, setLimit] = useState(PAGE);
  const [filter, setFilter] = useState('all');
  const query = useLoyaltyTransactions(customerId, limit, open);
  const rows = query.isError ? [] : (query.data ?? []);
  const shown = filter === 'all' ? rows : rows.filter((t) => t.transactionType === filter);
  const more = filter === 'all' && !query.isError && rows.length === limit && !query.isPlaceholderData;

  const change = (next: boolean) => {
    if (!next) {
      setLimit(PAGE);
      setFilter('all');
    }
    onOpenChange(next);
  };

  return (
    <Sheet open={open} onOpenChange={change}>
      <SheetContent className="flex w-full flex-col gap-4 sm:max-w-lg">
        <SheetHeader>
          <SheetTitle className="flex items-center gap-2">
            <History className="size-5" aria-hidden /> Loyalty Points History
          </SheetTitle>
          <SheetDescription>{customerName}</SheetDescription>
        </SheetHeader>
        <Select value={filter} onValueChange={setFilter}>
          <SelectTrigger className="h-11" aria-label="Filter by type">
            <SelectValue placeholder="Filter by type" />
          </SelectTrigger>
          <SelectContent>
            {HISTORY_FILTERS.map(([value, label]) => (
              <SelectItem key={value} value={value} className="min-h-11">
                {label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
        <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain" data-testid="loyalty-history">
          {query.isPending ? (
            <div className="flex justify-center p-6">
              <Spinner />
            </div>
          ) : shown.length === 0 ? (
            <div className="p-6 text-center text-muted-foreground">
              <p>No transactions found</p>
              {filter !== 'all' && <p className="text-sm">Try changing the filter to see more</p>}
            </div>
          ) : (
            shown.map((t) => {
              const [label, badge] = BADGES[t.transactionType] ?? [t.transactionType, 'bg-muted text-muted-foreground'];
              const Icon = ICONS[t.transactionType] ?? Star;
              const at = ledgerTime(t.createdAt);
              return (
                <article key={t.id} className="flex gap-3 rounded-md border p-3" aria-label={`${label} ${t.points}`}>
                  <Icon className="mt-1 size-5 shrink-0 text-muted-foreground" aria-hidden />
                  <div className="min-w-0 flex-1 space-y-1">
                    <div className="flex items-center justify-between gap-2">
                      <Badge className={mergeClasses('border-transparent', badge)}>{label}</Badge>
                      <span className={mergeClasses('text-lg font-bold tabular-nums', t.points > 0 ? 'text-emerald-700 dark:text-emerald-300' : 'text-red-700 dark:text-red-300')}>
                        {t.points > 0 ? `+${t.points}` : t.points}
                      </span>
                    </div>
                    {t.description && <p className="line-clamp-2 text-sm">{t.description}</p>}
                    <div className="flex flex-wrap justify-between gap-x-3 text-xs text-muted-foreground">
                      {t.orderId && <span>Order #{shortOrderId(t.orderId)}</span>}
                      <span title={formatDateTime(at)}>{timeAgo(at)}</span>
                      <span>
                        Balance after {t.balanceAfter} pts
                      </span>
                    </div>
                  </div>
                </article>
              );
            })
          )}
          {more && (
            <Button variant="outline" className="h-11 w-full" disabled={query.isFetching} onClick={() => setLimit(limit + PAGE)}>
              Load More
            </Button>
          )}
        </div>
      </SheetContent>
    </Sheet>
  );
}
