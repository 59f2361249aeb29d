// What a completed payment says about loyalty: the points it earned and a change of tier.
import { Star } from '@/components/ui/icons';
import { notify } from '@/lib/notify';
import type { PaymentLoyalty } from '@/lib/till-shapes';

/** The lines under "Payment Complete!"; nothing when the payment earned nothing. */
export function PointsEarnedNote({ result }: { result: PaymentLoyalty }) {
  const earned = result.loyaltyPointsEarned ?? 0;
  const upgrade = result.tierUpgrade;
  if (earned <= 0 && !upgrade) return null;
  return (
    <div className="space-y-1 text-center" data-testid="points-earned">
      {earned > 0 && (
        <p className="flex items-center justify-center gap-1 font-medium text-emerald-700 dark:text-emerald-300">
          <Star className="size-4" aria-hidden />+{earned} loyalty points earned!
        </p>
      )}
      {upgrade && (
        <p className="font-medium text-amber-700 dark:text-amber-300">
          Upgraded to {upgrade.newTier}! ({upgrade.newMultiplier}x points)
        </p>
      )}
    </div>
  );
}

/** The toast of a change of tier, shown for 6 s. */
export function announceTierUpgrade(result: PaymentLoyalty) {
  const u = result.tierUpgrade;
  if (!u) return;
  notify.success(`Congratulations! Upgraded to ${u.newTier} tier!`, {
    description: `Enjoy ${u.newMultiplier}x points on all orders! (was ${u.oldTier})`,
    duration: 6_000,
  });
}
