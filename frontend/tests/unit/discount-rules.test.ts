import { describe, expect, it } from 'vitest';
import {
  billValueValid,
  createOfferInput,
  daysFromStored,
  discountOf,
  emptyWizardForm,
  itemValueValid,
  needsApproval,
  offerStatus,
  pinComplete,
  reasonTextFor,
  scheduleFields,
  type WizardForm,
} from '@/features/offers/discount-rules';
import type { DiscountLimits, DiscountReason } from '@/lib/bindings';

const limits: DiscountLimits = { maxDiscountPercent: 50, maxDiscountAmount: 5000, discountApprovalThreshold: 500 };
const reason = (name: string, requiresApproval: boolean): DiscountReason => ({ id: name, name, requiresApproval, isActive: true, displayOrder: 0 });

describe('manual discounts', () => {
  it('decides approval by amount (strictly above) and by reason', () => {
    expect(needsApproval(discountOf(6000, 'percentage', '10'), reason('Regular customer', false), limits)).toBe(true);
    expect(needsApproval(discountOf(6000, 'percentage', '8'), reason('Regular customer', false), limits)).toBe(false);
    expect(needsApproval(discountOf(6000, 'percentage', '8'), reason('Staff meal', true), limits)).toBe(true);
    expect(needsApproval(500, undefined, undefined)).toBe(false);
    expect(needsApproval(500.01, undefined, undefined)).toBe(true);
  });

  it('bounds bill values by the maxima but line values only by the line', () => {
    const cases: [boolean, boolean][] = [
      [billValueValid('percentage', '60', 6000, limits), false],
      [itemValueValid('percentage', '60', 300), true],
      [billValueValid('fixed', '6001', 6000, undefined), false],
      [itemValueValid('fixed', '301', 300), false],
      [billValueValid('fixed', '100', 6000, limits), true],
      [billValueValid('percentage', '0', 6000, limits), false],
      [billValueValid('percentage', '', 6000, limits), false],
    ];
    for (const [got, want] of cases) expect(got).toBe(want);
    expect(discountOf(300, 'fixed', '500')).toBe(300);
  });

  it('sends the typed text for "Other", empty when nothing is typed, else the reason’s name', () => {
    expect(reasonTextFor(reason('Other', false), '')).toBe('');
    expect(reasonTextFor(reason('Other', false), 'Birthday')).toBe('Birthday');
    expect(reasonTextFor(reason('Staff meal', true), 'ignored')).toBe('Staff meal');
  });

  it('takes manager PINs of 4 to 6 digits', () => {
    expect(['123', '1234', '123456', '1234567', '12a4'].map(pinComplete)).toEqual([false, true, true, false, false]);
  });
});

describe('the offer wizard', () => {
  const form = (over: Partial<WizardForm>): WizardForm => ({ ...emptyWizardForm(), name: ' Pizza deal ', ...over });

  it('gives a BOGO of 1 + 1 a rule of 2 and a reward of 1', () => {
    const input = createOfferInput(form({ offerType: 'bogo', requiredItemId: 'm-1' }), '2025-03-14');
    expect(input.rules).toEqual([{ ruleType: 'buy_item', itemId: 'm-1', minQuantity: 2 }]);
    expect(input.rewards).toEqual([{ rewardType: 'free_item', itemId: 'm-1', quantity: 1, applyTo: 'cheapest' }]);
    expect(input.name).toBe('Pizza deal');
    expect(input.validFrom).toBe('2025-03-14');
    expect(input.applicableDays).toBeUndefined();
  });

  it('builds each type’s rule and reward', () => {
    const cases: [Partial<WizardForm>, unknown, unknown][] = [
      [{ offerType: 'happy_hour', discountPercent: '20' }, [{ ruleType: 'spend_amount', minAmount: 0 }], [{ rewardType: 'discount_order', discountType: 'percent', discountValue: 20 }]],
      [{ offerType: 'happy_hour', fixedAmount: '50' }, [{ ruleType: 'spend_amount', minAmount: 0 }], [{ rewardType: 'discount_order', discountType: 'fixed', discountValue: 50 }]],
      [{ offerType: 'first_time', discountPercent: '' }, [{ ruleType: 'spend_amount', minAmount: 0 }], [{ rewardType: 'discount_order', discountType: 'percent', discountValue: 10 }]],
      [{ offerType: 'volume', minSpend: '1000', discountPercent: '5' }, [{ ruleType: 'spend_amount', minAmount: 1000 }], [{ rewardType: 'discount_order', discountType: 'percent', discountValue: 5 }]],
      [{ offerType: 'volume', minQuantity: '3' }, [{ ruleType: 'buy_quantity', minQuantity: 3 }], []],
      [{ offerType: 'combo', requiredItemId: 'a', minQuantity: '2' }, [{ ruleType: 'buy_item', itemId: 'a', minQuantity: 2 }], [{ rewardType: 'discount_item', itemId: undefined, discountType: 'fixed', discountValue: 0 }]],
      [{ offerType: 'category', categoryId: 'c', discountPercent: '15' }, [{ ruleType: 'buy_category', categoryId: 'c', minQuantity: 1 }], [{ rewardType: 'discount_category', categoryId: 'c', discountType: 'percent', discountValue: 15 }]],
    ];
    for (const [over, rules, rewards] of cases) {
      const input = createOfferInput(form(over), '2025-03-14');
      expect(input.rules, over.offerType).toEqual(rules);
      expect(input.rewards, over.offerType).toEqual(rewards);
    }
  });

  it('sends chosen days as English names and reads them back from the stored text', () => {
    const s = scheduleFields({ startDate: '', endDate: '2025-04-01', days: [1, 5], startTime: '12:00', endTime: '', usageLimit: '25' }, '2025-03-14');
    expect(s).toEqual({ validFrom: '2025-03-14', validUntil: '2025-04-01', applicableDays: ['Monday', 'Friday'], applicableHours: undefined, usageLimit: 25 });
    expect(daysFromStored('["Friday","monday"]')).toEqual([1, 5]);
    expect(daysFromStored(null)).toHaveLength(7);
  });

  it('shows an offer as active through its last day', () => {
    const offer = { isActive: true, validFrom: '2025-03-10', validUntil: '2025-03-14' };
    expect(offerStatus(offer, new Date('2025-03-14T22:00:00'))).toBe('Active');
    expect(offerStatus(offer, new Date('2025-03-15T00:00:01'))).toBe('Expired');
    expect(offerStatus(offer, new Date('2025-03-09T23:00:00'))).toBe('Scheduled');
    expect(offerStatus({ ...offer, isActive: false }, new Date('2025-03-12T10:00:00'))).toBe('Inactive');
  });
});
