// The kitchen display as the app shows it: the board with the bar's consumption notices,
// which live with the bar and follow the board's life.
import { BarConsumptionNotifier } from '@/features/bar/components/bar-consumption-notifier';
import { KitchenDisplayPage, type KitchenDisplayProps } from '@/features/kots/components/kitchen-display';

export function KitchenDisplayWithBar(props: KitchenDisplayProps) {
  return (
    <>
      <BarConsumptionNotifier />
      <KitchenDisplayPage {...props} />
    </>
  );
}
