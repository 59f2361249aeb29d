import { command } from '../api-client';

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
