import { describe, expect, it } from 'vitest';
import { computeBill, orderSetup, pointsToTake, storedTotals, type BillLine, type BillSetup } from '@/features/billing/cart-totals';
import { cartDefaults } from '@/features/billing/stores/cart-store';
import type { Order } from '@/lib/bindings';

const setup = (over: Partial<BillSetup> = {}): BillSetup => ({
  ...cartDefaults,
  orderType: 'dine_in',
  source: 'pos',
  manualDiscount: 0,
  offerDiscount: 0,
  loyaltyPoints: 0,
  loyaltyAmount: 0,
  ...over,
});
const food = (amount: number, rate: number): BillLine => ({ amount, rate, liquor: false });

describe('the bill as the order stores it', () => {
  it('works the recalculation example through: discount split, GST on the discounted food and the charge, liquor VAT, round-off', () => {
    const t = computeBill([food(1000, 5), food(250, 18), { amount: 600, rate: 20, liquor: true }], setup({ serviceChargePercent: 10, manualDiscount: 185 }));
    expect(t).toMatchObject({ subtotal: 1850, serviceCharge: 185, discountAmount: 185, taxAmount: 99.56, cgstAmount: 49.78, sgstAmount: 49.78, vatAmount: 108, roundOff: 0.44, grandTotal: 2058 });
    expect(t.taxBreakdown.map((r) => [r.componentCode, r.taxableAmount, r.taxAmount, r.displayOrder])).toEqual([
      ['CGST', 1310, 49.78, 1],
      ['SGST', 1310, 49.78, 2],
      ['VAT_LIQUOR', 540, 108, 3],
    ]);
  });

  // Butter Naan 60 and Dal 220 at 5 %, a 10 % off: the tax is on what is paid for.
  it.each([
    ['a bill discount', { manualDiscount: 28 }],
    ['an offer', { offerDiscount: 28 }],
  ] as const)('%s comes off before the tax', (_name, over) => {
    const t = computeBill([food(60, 5), food(220, 5)], setup({ orderType: 'takeaway', ...over }));
    expect(t).toMatchObject({ subtotal: 280, taxAmount: 12.6, roundOff: 0.4, grandTotal: 265 });
  });

  it('an item discount is already in its line amount', () => {
    expect(computeBill([food(54, 5), food(220, 5)], setup({ orderType: 'takeaway' }))).toMatchObject({ taxAmount: 13.7, grandTotal: 288 });
  });

  it.each([
    // regime, set-up, lines, tax, vat, grand total
    ['simple VAT: reduced rate for takeaway, the charge taxed at it too', { taxRegime: 'simple_vat', orderType: 'takeaway', vatRate: 12, vatReducedRate: 5, packagingCharge: 20, manualDiscount: 30 }, [food(300, 12)], 14.5, 0, 304.5],
    ['US sales tax on the discounted bill and its charges', { taxRegime: 'us_sales_tax', stateTaxRate: 6, cityTaxRate: 2, countyTaxRate: 1, applyServiceChargeDineIn: false, offerDiscount: 10 }, [food(80, 0), { amount: 20, rate: 0, liquor: true }], 8.1, 0, 98.1],
    ['a discount larger than the bill is cut to the subtotal', { orderType: 'takeaway', applyPackagingChargeTakeaway: false, manualDiscount: 500 }, [food(100, 5)], 0, 0, 0],
  ] as const)('%s', (_name, over, lines, tax, vat, total) => {
    const t = computeBill(lines, setup(over as Partial<BillSetup>));
    expect(t.taxAmount).toBeCloseTo(tax, 9);
    expect(t.vatAmount).toBeCloseTo(vat, 9);
    expect(t.grandTotal).toBeCloseTo(total, 9);
  });

  it('values redeemed points as the back end does: at most the settings share of the bill', () => {
    const loyaltySettings = { loyaltyEnabled: true, redemptionRate: 0.1, maxRedemptionPercent: 50 };
    const bill = (points: number) => computeBill([food(300, 0)], setup({ applyServiceChargeDineIn: false, loyaltyPoints: points, loyaltySettings }));
    expect(bill(500)).toMatchObject({ loyaltyRedemptionAmount: 50, grandTotal: 250 });
    expect(bill(5000)).toMatchObject({ loyaltyRedemptionAmount: 150, grandTotal: 150 });
    expect(computeBill([food(300, 0)], setup({ loyaltyPoints: 500, loyaltySettings: { ...loyaltySettings, loyaltyEnabled: false } })).loyaltyRedemptionAmount).toBe(0);
  });

  it("takes an order's own snapshot of the settings over the cart's, and shows its stored figures", () => {
    const order = {
      id: 'o1', orderType: 'takeaway', source: 'pos', billingTaxRegime: 'simple_vat', billingVatRate: 10, billingTaxInclusive: false,
      discountAmount: 0, offerDiscountAmount: 5, serviceChargeOverride: null, packagingChargeOverride: 0, loyaltyPointsRedeemed: 0, loyaltyRedemptionAmount: 0,
      subtotal: 100, foodSubtotal: 100, liquorSubtotal: 0, taxAmount: 9.5, cgstAmount: 0, sgstAmount: 0, vatAmount: 0, serviceCharge: 0, packagingCharge: 0, roundOff: 0, grandTotal: 104.5,
    } as unknown as Order;
    const s = orderSetup(order, { ...cartDefaults, taxRegime: 'india_gst', vatRate: 0, packagingCharge: 20 });
    expect(s).toMatchObject({ taxRegime: 'simple_vat', vatRate: 10, orderType: 'takeaway', offerDiscount: 5, packagingChargeOverride: 0 });
    const worked = computeBill([food(100, 10)], s);
    expect(worked).toMatchObject({ taxAmount: 9.5, packagingCharge: 0, grandTotal: 104.5 });
    const shown = storedTotals(order, worked, s.taxRegime);
    expect(shown).toMatchObject({ grandTotal: 104.5, offerDiscountAmount: 5 });
    expect(shown.taxBreakdown.map((r) => [r.componentName, r.taxAmount])).toEqual([['VAT', 9.5]]);
  });
});

describe('points chosen on a stored order', () => {
  const stored = (loyaltyPointsRedeemed: number) => ({ loyaltyPointsRedeemed }) as Order;
  it.each([
    ['an order that carries none takes the cart’s', stored(0), 110, 110],
    ['an order that carries some keeps its own: the cart offers no others', stored(50), 110, 0],
    ['no order yet: the new order takes them as it is made', undefined, 110, 0],
    ['no points chosen', stored(0), 0, 0],
  ])('%s', (_what, order, chosen, taken) => expect(pointsToTake(order, { loyaltyPointsToRedeem: chosen })).toBe(taken));
});
