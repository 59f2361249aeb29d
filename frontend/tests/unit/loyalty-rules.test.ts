import { describe, expect, it } from 'vitest';
import {
  choosePoints,
  ledgerTime,
  loyaltySettingsError,
  maximumRedeemable,
  shortOrderId,
  timeAgo,
  type LoyaltySettingsForm,
} from '@/features/loyalty/rules';

const form = (patch: Partial<LoyaltySettingsForm> = {}): LoyaltySettingsForm => ({
  loyaltyEnabled: true,
  pointsPerRupee: '0.1',
  redemptionRate: '0.1',
  maxRedemptionPercent: '50',
  pointsExpiryMonths: '12',
  ...patch,
});

describe('loyalty settings form', () => {
  it.each([
    [{}, null],
    [{ pointsPerRupee: '10' }, null],
    [{ pointsPerRupee: '0' }, 'Earning rate must be between 0.01 and 10'],
    [{ pointsPerRupee: '10.5' }, 'Earning rate must be between 0.01 and 10'],
    [{ pointsPerRupee: '' }, 'Earning rate must be between 0.01 and 10'],
    [{ redemptionRate: '-1' }, 'Redemption value must be between 0.01 and 10'],
    [{ maxRedemptionPercent: '0' }, null],
    [{ maxRedemptionPercent: '100.5' }, 'Max redemption must be between 0% and 100%'],
    [{ pointsExpiryMonths: '9' }, null],
    [{ pointsExpiryMonths: '0' }, 'Points expiry must be between 1 and 60 months'],
    [{ pointsExpiryMonths: '61' }, 'Points expiry must be between 1 and 60 months'],
    // The first refusal wins.
    [{ pointsPerRupee: '0', redemptionRate: '0' }, 'Earning rate must be between 0.01 and 10'],
  ] as const)('%o gives %s', (patch, expected) => {
    expect(loyaltySettingsError(form(patch))).toBe(expected);
  });
});

describe('redemption panel maximum', () => {
  const base = { baseTotal: 1000, redemptionRate: 0.1, maxRedemptionPercent: 50 };
  it('is the customer points within the cap, down to a step of 10', () => {
    expect(maximumRedeemable({ ...base, points: 730 })).toBe(730);
    expect(maximumRedeemable({ ...base, points: 735 })).toBe(730);
    expect(maximumRedeemable({ ...base, points: 8000 })).toBe(5000);
    expect(maximumRedeemable({ ...base, points: 7 })).toBe(0);
  });
  it('takes the last eligibility result as a further bound', () => {
    expect(maximumRedeemable({ ...base, points: 730, maxRedeemablePoints: 415 })).toBe(410);
    expect(maximumRedeemable({ ...base, points: 730, maxRedeemablePoints: 0 })).toBe(0);
  });
  it('allows nothing without a rate or a total', () => {
    expect(maximumRedeemable({ ...base, points: 730, redemptionRate: 0 })).toBe(0);
    expect(maximumRedeemable({ ...base, points: 730, baseTotal: 0 })).toBe(0);
  });
  it('clamps and rounds a chosen value to the step', () => {
    expect(choosePoints(740, 730)).toBe(730); // plus from 720 stops at the maximum
    expect(choosePoints(-10, 730)).toBe(0);
    expect(choosePoints(204, 730)).toBe(200);
    expect(choosePoints(205, 730)).toBe(210);
  });
});

describe('history card texts', () => {
  it('shortens an order id after its last underscore', () => {
    expect(shortOrderId('ord_0123456789abcdef')).toBe('01234567');
    expect(shortOrderId('plain')).toBe('plain');
  });
  it('reads the ledger time as UTC and says how long ago', () => {
    const at = ledgerTime('2025-03-14 10:00:00');
    expect(at.toISOString()).toBe('2025-03-14T10:00:00.000Z');
    expect(timeAgo(at, new Date('2025-03-14T10:05:30Z'))).toBe('5 minutes ago');
    expect(timeAgo(at, new Date('2025-03-16T10:00:00Z'))).toBe('2 days ago');
    expect(timeAgo(at, new Date('2025-03-14T10:00:20Z'))).toBe('less than a minute ago');
  });
});

describe('the cart redemption follows its customer', () => {
  it('starts from 0 for another customer or none, and keeps it for the same one', async () => {
    const { useCartStore } = await import('@/features/billing/stores/cart-store');
    const cart = () => useCartStore.getState();
    cart().setCustomer({ id: 'c1', name: 'Asha' });
    cart().setLoyaltyRedemption(200, 20);
    cart().setCustomer({ id: 'c1', name: 'Asha R' });
    expect([cart().loyaltyPointsToRedeem, cart().loyaltyRedemptionAmount]).toEqual([200, 20]);
    cart().setCustomer({ id: 'c2', name: 'Ravi' });
    expect([cart().loyaltyPointsToRedeem, cart().loyaltyRedemptionAmount]).toEqual([0, 0]);
    cart().setLoyaltyRedemption(100, 10);
    cart().clearCustomer();
    expect([cart().loyaltyPointsToRedeem, cart().loyaltyRedemptionAmount]).toEqual([0, 0]);
  });
  it('keeps the settings it was valued with: a new rate revalues the points, a programme turned off drops them', async () => {
    const { useCartStore } = await import('@/features/billing/stores/cart-store');
    const cart = () => useCartStore.getState();
    cart().setCustomer({ id: 'c1', name: 'Asha' });
    // A bill for the points to come off: 300, of which half may be paid in points.
    cart().addItem({ id: 'i1', categoryId: 'food', name: 'Thali', price: 300, taxRate: 0 } as never);
    cart().setLoyaltySettings({ loyaltyEnabled: true, redemptionRate: 0.1, maxRedemptionPercent: 50 });
    cart().setLoyaltyRedemption(200, 20);
    cart().setLoyaltySettings({ loyaltyEnabled: true, redemptionRate: 0.25, maxRedemptionPercent: 50 });
    expect([cart().loyaltyPointsToRedeem, cart().loyaltyRedemptionAmount]).toEqual([200, 50]);
    expect(cart().getTotals().loyaltyRedemptionAmount).toBe(50);
    cart().setLoyaltySettings({ loyaltyEnabled: false, redemptionRate: 0.25, maxRedemptionPercent: 50 });
    expect([cart().loyaltyPointsToRedeem, cart().loyaltyRedemptionAmount]).toEqual([0, 0]);
    expect(cart().loyaltySettings).toEqual({ loyaltyEnabled: false, redemptionRate: 0.25, maxRedemptionPercent: 50 });
  });
});
