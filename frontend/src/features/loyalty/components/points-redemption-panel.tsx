// The points redemption panel at the till: how many of the customer's points the order uses,
// in steps of 10, within the customer's points and the share of the order points may pay.
import { useEffect, useMemo } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Gift, Minus, Plus, X } from '@/components/ui/icons';
import { formatCurrency, pointsHeld } from '@/lib/format';
import type { PointsRedemptionPanelProps } from '@/lib/till-shapes';
import { useCustomerLoyalty, useLoyaltySettings, useRedemptionEligibility } from '../hooks/use-loyalty';
import { choosePoints, maximumRedeemable, REDEMPTION_STEP } from '../rules';

export function PointsRedemptionPanel({ customerId, grandTotal, points, amount, onRedeem, onSettings }: PointsRedemptionPanelProps) {
  const settings = useLoyaltySettings();
  const loyalty = useCustomerLoyalty(customerId);
  const s = settings.data;
  const available = loyalty.data?.points ?? 0;
  // The total before redemption stays the same while points are applied, so the maximum does too.
  const baseTotal = Math.max(grandTotal + amount, 0);
  const checking = Boolean(s?.loyaltyEnabled) && available > 0;
  const eligibility = useRedemptionEligibility(customerId, available, baseTotal, checking);

  useEffect(() => {
    if (s) onSettings?.(s);
  }, [s, onSettings]);

  const maximum = useMemo(
    () =>
      s
        ? maximumRedeemable({
            points: available,
            baseTotal,
            redemptionRate: s.redemptionRate,
            maxRedemptionPercent: s.maxRedemptionPercent,
            maxRedeemablePoints: eligibility.data?.maxRedeemablePoints,
          })
        : 0,
    [s, available, baseTotal, eligibility.data?.maxRedeemablePoints],
  );

  // A redemption the order no longer allows is brought back within the maximum.
  useEffect(() => {
    if (!s || loyalty.isPending) return;
    if (points > maximum) {
      const next = choosePoints(points, maximum);
      onRedeem(next, next * s.redemptionRate);
    }
  }, [s, loyalty.isPending, points, maximum, onRedeem]);

  // Two tills cut off from each other each took her last points: both sales stand, and what they
  // took beyond her points she owes until she earns it back.
  if (customerId && s?.loyaltyEnabled && loyalty.data && available < 0) {
    return (
      <p role="status" className="rounded-md border border-amber-300 bg-amber-50 p-2 text-sm font-medium text-amber-900 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-200">
        {pointsHeld(available)}
      </p>
    );
  }
  if (!customerId || !s || !s.loyaltyEnabled || !loyalty.data || available <= 0 || maximum <= 0) return null;

  const choose = (value: number) => {
    const next = choosePoints(value, maximum);
    onRedeem(next, next * s.redemptionRate);
  };

  return (
    <div className="space-y-2 rounded-md border border-emerald-200 bg-emerald-50 p-2 dark:border-emerald-900 dark:bg-emerald-950" role="group" aria-label="Redeem Points">
      <div className="flex items-center justify-between gap-2">
        <span className="flex items-center gap-1 text-sm font-medium">
          <Gift className="size-4" aria-hidden /> Redeem Points
        </span>
        <Badge variant="secondary">{available.toLocaleString()} pts available</Badge>
      </div>
      <div className="flex items-center justify-between gap-2">
        <Button variant="outline" size="icon" className="size-11" aria-label="Fewer points" disabled={points <= 0} onClick={() => choose(points - REDEMPTION_STEP)}>
          <Minus className="size-4" />
        </Button>
        <div className="text-center">
          <span className="text-2xl font-bold tabular-nums" data-testid="redeem-points">
            {points}
          </span>{' '}
          <span className="text-sm text-muted-foreground">pts</span>
        </div>
        <Button variant="outline" size="icon" className="size-11" aria-label="More points" disabled={points >= maximum} onClick={() => choose(points + REDEMPTION_STEP)}>
          <Plus className="size-4" />
        </Button>
      </div>
      <div className="flex items-center justify-between gap-2 text-sm">
        {points > 0 ? (
          <span className="font-medium text-emerald-700 dark:text-emerald-300">Saving {formatCurrency(amount)}</span>
        ) : (
          <span className="text-muted-foreground">
            {REDEMPTION_STEP} pts = {formatCurrency(REDEMPTION_STEP * s.redemptionRate)}
          </span>
        )}
        <div className="flex gap-1">
          <Button variant="outline" className="h-11 px-3" disabled={points >= maximum} onClick={() => choose(maximum)}>
            Max ({maximum})
          </Button>
          {points > 0 && (
            <Button variant="ghost" size="icon" className="size-11" aria-label="Clear points" onClick={() => choose(0)}>
              <X className="size-4" />
            </Button>
          )}
        </div>
      </div>
      <p className="text-xs text-muted-foreground">Max {s.maxRedemptionPercent}% of order total can be redeemed</p>
    </div>
  );
}
