// The loyalty programme's commands: the only path from the loyalty screens to the back end.
import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const loyaltyApi = {
  getLoyaltySettings: command('get_loyalty_settings'),
  updateLoyaltySettings: command('update_loyalty_settings', ['input']),
  getLoyaltyTiers: command('get_loyalty_tiers'),
  getCustomerLoyalty: command('get_customer_loyalty', ['customerId']),
  getLoyaltyTransactions: command('get_loyalty_transactions', ['customerId', 'limit']),
  calculatePointsPreview: command('calculate_points_preview', ['orderId']),
  checkRedemptionEligibility: command('check_redemption_eligibility', ['input']),
  checkPointsExpiry: command('check_points_expiry'),
  expireCustomerPoints: command('expire_customer_points', ['customerId']),
  runPointsExpiryBatch: command('run_points_expiry_batch'),
  reconcileLoyaltyReversals: command('reconcile_loyalty_reversals'),
};

export const loyaltyKeys = {
  all: queryKey(QUERY_ROOTS.loyalty),
  settings: queryKey(QUERY_ROOTS.loyalty, 'settings'),
  tiers: queryKey(QUERY_ROOTS.loyalty, 'tiers'),
  customer: (customerId: string) => queryKey(QUERY_ROOTS.loyalty, 'customer', customerId),
  transactions: (customerId: string, limit: number) => queryKey(QUERY_ROOTS.loyalty, 'transactions', customerId, limit),
  eligibility: (customerId: string, points: number, total: number) =>
    queryKey(QUERY_ROOTS.loyalty, 'eligibility', customerId, points, total),
};
