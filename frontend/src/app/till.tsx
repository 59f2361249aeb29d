// The till as the signed-in home shows it: the billing screen handed the other features'
// screens it opens, and what runs for as long as it is shown (the shift prompt, the
// reconciliation of loyalty points, the no-show sweep of reservations), and the day close.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { AggregatorOrdersPanel } from '@/features/aggregators/components/aggregator-orders-panel';
import { RecordAggregatorOrderDialog } from '@/features/aggregators/components/record-aggregator-order-dialog';
import { usePendingAggregatorCount } from '@/features/aggregators/hooks/aggregator-queries';
import { useNewOrderNotices } from '@/features/aggregators/hooks/order-notices';
import { DrinkRecipeMissingDialog, useCompleteDrinkRecipes } from '@/features/bar/components/drink-recipe-missing-dialog';
import { BillingScreen, type BillingScreenProps } from '@/features/billing/billing-screen';
import { TillPartsProvider, type TillParts } from '@/features/billing/till-parts';
import { KotPanel } from '@/features/kots/components/kot-panel';
import { LoyaltyHistorySheet } from '@/features/loyalty/components/loyalty-history-sheet';
import { announceTierUpgrade, PointsEarnedNote } from '@/features/loyalty/components/points-earned';
import { PointsRedemptionPanel } from '@/features/loyalty/components/points-redemption-panel';
import { useReconcileLoyaltyOnShow } from '@/features/loyalty/hooks/use-loyalty';
import { EditSpecialInstructionsDialog } from '@/features/menu/components/edit-special-instructions-dialog';
import { ItemOptionsDialog } from '@/features/menu/components/item-options-dialog';
import { AvailableOffersSheet } from '@/features/offers/components/available-offers-sheet';
import { BillDiscountDialog } from '@/features/offers/components/bill-discount-dialog';
import { CouponDialog } from '@/features/offers/components/coupon-dialog';
import { ItemDiscountDialog } from '@/features/offers/components/item-discount-dialog';
import { CashEntryDialog } from '@/features/payments/components/cash-entry-dialog';
import { OpenShiftDialog, useShiftPrompt } from '@/features/payments/components/shift-dialogs';
import { DayEndSettlementDialog } from '@/features/reports/components/day-end-settlement-dialog';
import { HeldTableDialog } from '@/features/tables/components/held-table-dialog';
import { TableSheet } from '@/features/tables/components/table-sheet';
import { useAutoNoShowSweep } from '@/features/tables/hooks/use-tables';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useSettings } from '@/lib/settings';
import { KitchenDisplayWithBar } from './kitchen-display';

const TILL_PARTS: TillParts = {
  KitchenDisplay: KitchenDisplayWithBar,
  KotPanel,
  TableSheet,
  HeldTableDialog,
  ItemOptionsDialog,
  EditSpecialInstructionsDialog,
  CashEntryDialog,
  OpenShiftDialog,
  PointsRedemptionPanel,
  LoyaltyHistorySheet,
  PointsEarnedNote,
  announceTierUpgrade,
  BillDiscountDialog,
  CouponDialog,
  AvailableOffersSheet,
  ItemDiscountDialog,
  useCompleteDrinkRecipes,
  DrinkRecipeMissingDialog,
  aggregators: {
    OrdersPanel: AggregatorOrdersPanel,
    RecordOrderDialog: RecordAggregatorOrderDialog,
    usePendingCount: usePendingAggregatorCount,
    useNewOrderNotices,
  },
};

export function Till({ sessionEntries = [], ...props }: Omit<BillingScreenProps, 'shiftPrompt'>) {
  const shiftPrompt = useShiftPrompt();
  useReconcileLoyaltyOnShow();
  useAutoNoShowSweep(Boolean(useSettings().data?.autoNoShowEnabled));
  const navigate = useNavigate();
  const [dayEndOpen, setDayEndOpen] = useState(false);
  const canCloseDay = useAuthStore((s) => s.permissions.includes('manage:billing'));
  const entries = canCloseDay ? [...sessionEntries, { label: 'Day End' as const, onSelect: () => setDayEndOpen(true) }] : sessionEntries;
  return (
    <TillPartsProvider value={TILL_PARTS}>
      <BillingScreen {...props} sessionEntries={entries} shiftPrompt={shiftPrompt} />
      <DayEndSettlementDialog
        open={dayEndOpen}
        onClose={() => setDayEndOpen(false)}
        onOpenReports={() => {
          setDayEndOpen(false);
          navigate('/reports');
        }}
      />
    </TillPartsProvider>
  );
}
