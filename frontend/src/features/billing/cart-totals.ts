// The bill as the cart would be charged, worked out in the page so that every tap shows
// its effect at once. It follows the back end's recalculation step by step (discounts come
// off before tax, the charges are taxed at the food's rate), so that the preview is the bill
// the order will carry; once the order exists its stored figures are shown instead.
import type { ItemAddon, ItemVariant, LoyaltySettings, MenuItem, Order, Settings } from '@/lib/bindings';

export type OrderType = 'dine_in' | 'takeaway' | 'delivery';
export type TaxRegime = 'india_gst' | 'simple_vat' | 'us_sales_tax';

export interface CartLine {
  id: string;
  item: MenuItem;
  variant?: ItemVariant;
  addons: ItemAddon[];
  quantity: number;
  notes?: string;
  unitPrice: number;
  totalPrice: number;
  orderItemId?: string;
  sentToKitchen?: boolean;
  discountPercent?: number;
  discountAmount?: number;
  isComp?: boolean;
}

/** A line the kitchen has not had yet: one not on the order, or on it but never sent (held, or left by a page that went away). */
export const awaitsKitchen = (line: Pick<CartLine, 'orderItemId' | 'sentToKitchen'>): boolean => !line.orderItemId || !line.sentToKitchen;

export interface TaxBreakdownRow {
  componentCode: string;
  componentName: string;
  rate: number;
  taxableAmount: number;
  taxAmount: number;
  displayOrder: number;
}

export interface CartTotals {
  subtotal: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  taxAmount: number;
  cgstAmount: number;
  sgstAmount: number;
  vatAmount: number;
  discountAmount: number;
  offerDiscountAmount: number;
  loyaltyRedemptionAmount: number;
  serviceCharge: number;
  packagingCharge: number;
  defaultServiceCharge: number;
  defaultPackagingCharge: number;
  roundOff: number;
  grandTotal: number;
  taxBreakdown: TaxBreakdownRow[];
}

type PricingSettings = Pick<
  Settings,
  | 'taxInclusive'
  | 'serviceChargeType'
  | 'serviceChargePercent'
  | 'serviceChargeAmount'
  | 'applyServiceChargeDineIn'
  | 'applyServiceChargeTakeaway'
  | 'applyServiceChargeDelivery'
  | 'packagingCharge'
  | 'applyPackagingChargeDineIn'
  | 'applyPackagingChargeTakeaway'
  | 'applyPackagingChargeDelivery'
  | 'liquorVatRate'
  | 'taxRegime'
  | 'vatRate'
  | 'vatReducedRate'
  | 'stateTaxRate'
  | 'cityTaxRate'
  | 'countyTaxRate'
  | 'alcoholAdditionalTaxRate'
  | 'skipTaxForAggregators'
  | 'defaultGstRate'
>;

export type BillLoyaltySettings = Pick<LoyaltySettings, 'loyaltyEnabled' | 'redemptionRate' | 'maxRedemptionPercent'>;

/** What the preview needs of the cart: its lines, its adjustments and the settings that price them. */
export interface PricingState extends PricingSettings {
  items: CartLine[];
  orderType: OrderType;
  discountAmount: number;
  offerDiscountAmount: number;
  loyaltyPointsToRedeem?: number;
  loyaltyRedemptionAmount: number;
  loyaltySettings?: BillLoyaltySettings;
  liquorCategoryIds: Set<string>;
  aggregatorMetadata?: unknown;
  serviceChargeOverride: number | null;
  packagingChargeOverride: number | null;
}

/** One line as the back end prices it: its amount after its own discount, its rate, liquor or food. */
export interface BillLine {
  amount: number;
  rate: number;
  liquor: boolean;
}

/** Everything beside the lines that a bill is worked out from. */
export interface BillSetup extends Omit<PricingSettings, 'liquorVatRate'> {
  orderType: string;
  /** "pos" for the till's own orders, else the delivery platform's name. */
  source: string;
  serviceChargeOverride: number | null;
  packagingChargeOverride: number | null;
  manualDiscount: number;
  offerDiscount: number;
  loyaltyPoints: number;
  loyaltySettings?: BillLoyaltySettings;
  /** The redemption as last valued, used when the loyalty settings are not known. */
  loyaltyAmount: number;
}

/** Rounds to the cent, halves away from zero, on the same doubles as the back end. */
export const round2 = (x: number): number => (Math.sign(x) * Math.round(Math.abs(x) * 100)) / 100;
const roundWhole = (x: number): number => Math.sign(x) * Math.round(Math.abs(x));
const floorAtZero = (x: number): number => (x > 0 ? x : 0);
/** The lesser of two values; a not-a-number side gives the other. */
const lesser = (a: number, b: number): number => (Number.isNaN(a) ? b : Number.isNaN(b) ? a : a < b ? a : b);
const num = (x: number | null | undefined, fallback = 0): number => (typeof x === 'number' && Number.isFinite(x) ? x : fallback);

/** A sum as the database adds up a column of reals (compensated, so the float dust matches). */
function columnSum(values: number[]): number {
  let sum = 0;
  let err = 0;
  for (const v of values) {
    const t = sum + v;
    err += Math.abs(sum) >= Math.abs(v) ? sum - t + v : v - t + sum;
    sum = t;
  }
  return sum + err;
}

export function linePrice(item: Pick<MenuItem, 'price'>, variant: Pick<ItemVariant, 'priceModifier'> | undefined, addons: readonly Pick<ItemAddon, 'price'>[]): number {
  return item.price + (variant?.priceModifier ?? 0) + addons.reduce((sum, a) => sum + a.price, 0);
}

/** The cap of a manual discount: the whole bill before any discount. */
export function discountCap(state: PricingState): number {
  const s = state.items.reduce((sum, l) => sum + l.totalPrice, 0);
  const t = state.items.reduce((sum, l) => sum + (l.totalPrice * l.item.taxRate) / 100, 0);
  const c = (s * state.serviceChargePercent) / 100;
  const p = state.orderType !== 'dine_in' ? state.packagingCharge : 0;
  return s + t + c + p;
}

interface Component {
  code: string;
  name: string;
  order: number;
}
const CGST: Component = { code: 'CGST', name: 'CGST', order: 1 };
const SGST: Component = { code: 'SGST', name: 'SGST', order: 2 };
const VAT_LIQUOR: Component = { code: 'VAT_LIQUOR', name: 'VAT (Liquor)', order: 3 };
const VAT_STANDARD: Component = { code: 'VAT_STANDARD', name: 'VAT', order: 1 };
const VAT_ALCOHOL: Component = { code: 'VAT_ALCOHOL', name: 'VAT (Alcohol)', order: 2 };
const STATE_TAX: Component = { code: 'SALES_TAX_STATE', name: 'State Tax', order: 1 };
const CITY_TAX: Component = { code: 'SALES_TAX_CITY', name: 'City Tax', order: 2 };
const COUNTY_TAX: Component = { code: 'SALES_TAX_COUNTY', name: 'County Tax', order: 3 };
const ALCOHOL_TAX: Component = { code: 'ALCOHOL_TAX', name: 'Alcohol Tax', order: 4 };

function taxed(rows: TaxBreakdownRow[], c: Component, rate: number, taxable: number, tax: number) {
  if (tax !== 0) rows.push({ componentCode: c.code, componentName: c.name, rate, taxableAmount: taxable, taxAmount: tax, displayOrder: c.order });
}

interface TaxInput {
  foodSubtotal: number;
  liquorSubtotal: number;
  foodTax: number;
  liquorTax: number;
  foodDiscount: number;
  liquorDiscount: number;
  charges: number;
}
interface TaxResult {
  taxAmount: number;
  cgstAmount: number;
  sgstAmount: number;
  vatAmount: number;
  rows: TaxBreakdownRow[];
}

function regimeTaxes(setup: BillSetup, t: TaxInput): TaxResult {
  const netFood = Math.max(t.foodSubtotal - t.foodDiscount, 0);
  const netLiquor = Math.max(t.liquorSubtotal - t.liquorDiscount, 0);
  const liquorTax = t.liquorSubtotal > 0 ? (t.liquorTax * netLiquor) / t.liquorSubtotal : 0;
  const liquorRate = netLiquor === 0 || t.liquorSubtotal <= 0 ? 0 : round2((t.liquorTax / t.liquorSubtotal) * 100);
  const rows: TaxBreakdownRow[] = [];

  if (setup.taxRegime === 'simple_vat') {
    const foodVat = t.foodSubtotal > 0 ? (t.foodTax * netFood) / t.foodSubtotal : 0;
    const reduced = num(setup.vatReducedRate) > 0 && (setup.orderType === 'takeaway' || setup.orderType === 'delivery');
    const chargeRate = reduced ? num(setup.vatReducedRate) : num(setup.vatRate);
    const standard = round2(foodVat + (t.charges * chargeRate) / 100);
    const alcohol = round2(liquorTax);
    const base = netFood + t.charges;
    taxed(rows, VAT_STANDARD, base > 0 ? round2((standard / base) * 100) : 0, base, standard);
    taxed(rows, VAT_ALCOHOL, liquorRate, netLiquor, alcohol);
    return { taxAmount: standard, cgstAmount: 0, sgstAmount: 0, vatAmount: alcohol, rows };
  }

  if (setup.taxRegime === 'us_sales_tax') {
    // The lines' own rates play no part: everything is taxed at the configured rates.
    const base = netFood + netLiquor + t.charges;
    const [state, city, county, alcoholRate] = [setup.stateTaxRate, setup.cityTaxRate, setup.countyTaxRate, setup.alcoholAdditionalTaxRate].map((r) => num(r));
    taxed(rows, STATE_TAX, state, base, round2((base * state) / 100));
    taxed(rows, CITY_TAX, city, base, round2((base * city) / 100));
    taxed(rows, COUNTY_TAX, county, base, round2((base * county) / 100));
    const alcohol = round2((netLiquor * alcoholRate) / 100);
    taxed(rows, ALCOHOL_TAX, alcoholRate, netLiquor, alcohol);
    return { taxAmount: round2((base * (state + city + county)) / 100), cgstAmount: 0, sgstAmount: 0, vatAmount: alcohol, rows };
  }

  // India GST: the charges carry the food's average rate; liquor carries state VAT instead.
  let gst = 0;
  if (t.foodSubtotal > 0) {
    const averageRate = (t.foodTax / t.foodSubtotal) * 100;
    gst = (t.foodTax * netFood) / t.foodSubtotal + (t.charges * averageRate) / 100;
  } else if (t.charges > 0) {
    gst = (t.charges * num(setup.defaultGstRate, 5)) / 100;
  }
  let total = round2(gst);
  const vat = round2(liquorTax);
  if (setup.source !== 'pos' && setup.skipTaxForAggregators && setup.orderType !== 'dine_in') total = 0;
  const cgst = round2(0.5 * total);
  const sgst = round2(total - cgst);
  const gstTaxable = netFood + t.charges;
  const halfRate = gstTaxable > 0 ? round2((total / gstTaxable) * 100 * 0.5) : 0;
  taxed(rows, CGST, halfRate, gstTaxable, cgst);
  taxed(rows, SGST, halfRate, gstTaxable, sgst);
  taxed(rows, VAT_LIQUOR, liquorRate, netLiquor, vat);
  return { taxAmount: total, cgstAmount: cgst, sgstAmount: sgst, vatAmount: vat, rows };
}

function chargeOf(setup: BillSetup, override: number | null, flags: [boolean, boolean, boolean], amount: number): number {
  if (override != null) return floorAtZero(override);
  if (setup.source !== 'pos') return 0;
  const [dineIn, takeaway, delivery] = flags;
  const applies = (setup.orderType === 'dine_in' && dineIn) || (setup.orderType === 'takeaway' && takeaway) || (setup.orderType === 'delivery' && delivery);
  return applies ? amount : 0;
}

/** The redemption the back end grants for the points, at most the settings' share of the bill. */
function redemption(setup: BillSetup, before: number): number {
  if (setup.loyaltyPoints <= 0) return 0;
  const settings = setup.loyaltySettings;
  if (!settings) return lesser(floorAtZero(setup.loyaltyAmount), floorAtZero(before));
  if (!settings.loyaltyEnabled) return 0;
  const cap = (settings.maxRedemptionPercent * before) / 100;
  let amount = lesser(before, lesser(setup.loyaltyPoints * settings.redemptionRate, cap));
  if (Number.isNaN(amount)) amount = before;
  return amount > 0 ? round2(amount) : 0;
}

/** A bill worked out as the back end recalculates an order's totals from its lines. */
export function computeBill(lines: readonly BillLine[], setup: BillSetup): CartTotals {
  const inclusive = setup.taxInclusive;
  const carryOut = setup.orderType === 'takeaway' || setup.orderType === 'delivery';
  const reducedFoodRate = setup.taxRegime === 'simple_vat' && num(setup.vatReducedRate) > 0 && carryOut ? num(setup.vatReducedRate) : null;
  const lineTax = (amount: number, rate: number) => (inclusive ? (amount * rate) / (100 + rate) : (amount * rate) / 100);
  const food = lines.filter((l) => !l.liquor);
  const liquor = lines.filter((l) => l.liquor);
  const foodGross = columnSum(food.map((l) => l.amount));
  const liquorGross = columnSum(liquor.map((l) => l.amount));
  const foodTax = columnSum(food.map((l) => lineTax(l.amount, reducedFoodRate ?? l.rate)));
  const liquorTax = columnSum(liquor.map((l) => lineTax(l.amount, l.rate)));
  const foodSubtotal = inclusive ? foodGross - foodTax : foodGross;
  const liquorSubtotal = inclusive ? liquorGross - liquorTax : liquorGross;
  const subtotal = foodSubtotal + liquorSubtotal;

  // Both charges are worked out on the subtotal before any discount.
  const scFlags: [boolean, boolean, boolean] = [setup.applyServiceChargeDineIn, setup.applyServiceChargeTakeaway, setup.applyServiceChargeDelivery];
  const pkgFlags: [boolean, boolean, boolean] = [setup.applyPackagingChargeDineIn, setup.applyPackagingChargeTakeaway, setup.applyPackagingChargeDelivery];
  const scAmount = setup.serviceChargeType === 'fixed' ? num(setup.serviceChargeAmount) : round2((num(setup.serviceChargePercent) * subtotal) / 100);
  const defaultServiceCharge = chargeOf(setup, null, scFlags, scAmount);
  const defaultPackagingCharge = chargeOf(setup, null, pkgFlags, num(setup.packagingCharge));
  const serviceCharge = chargeOf(setup, setup.serviceChargeOverride, scFlags, scAmount);
  const packagingCharge = chargeOf(setup, setup.packagingChargeOverride, pkgFlags, num(setup.packagingCharge));

  // Discounts never exceed what the bill can absorb, and come off before tax.
  const manual = lesser(setup.manualDiscount, subtotal);
  const offer = lesser(setup.offerDiscount, subtotal - manual);
  const totalDiscount = offer + manual;
  let foodDiscount = 0;
  let liquorDiscount = 0;
  if (subtotal > 0 && totalDiscount > 0) {
    foodDiscount = round2((foodSubtotal * totalDiscount) / subtotal);
    liquorDiscount = round2(totalDiscount - foodDiscount);
  }
  const tax = regimeTaxes(setup, { foodSubtotal, liquorSubtotal, foodTax, liquorTax, foodDiscount, liquorDiscount, charges: serviceCharge + packagingCharge });

  const before = subtotal + tax.taxAmount + tax.vatAmount + serviceCharge + packagingCharge - manual - offer;
  const loyalty = redemption(setup, before);
  const total = tax.taxAmount + subtotal + tax.vatAmount + serviceCharge + packagingCharge - manual - offer - loyalty;
  let roundOff = 0;
  let grandTotal: number;
  if (setup.taxRegime === 'simple_vat' || setup.taxRegime === 'us_sales_tax') {
    grandTotal = floorAtZero(round2(total));
  } else {
    roundOff = round2(roundWhole(total) - total);
    grandTotal = floorAtZero(total + roundOff);
  }
  return {
    subtotal,
    foodSubtotal,
    liquorSubtotal,
    taxAmount: tax.taxAmount,
    cgstAmount: tax.cgstAmount,
    sgstAmount: tax.sgstAmount,
    vatAmount: tax.vatAmount,
    discountAmount: manual,
    offerDiscountAmount: offer,
    loyaltyRedemptionAmount: loyalty,
    serviceCharge,
    packagingCharge,
    defaultServiceCharge,
    defaultPackagingCharge,
    roundOff,
    grandTotal,
    taxBreakdown: tax.rows,
  };
}

const NOTHING: CartTotals = {
  subtotal: 0,
  foodSubtotal: 0,
  liquorSubtotal: 0,
  taxAmount: 0,
  cgstAmount: 0,
  sgstAmount: 0,
  vatAmount: 0,
  discountAmount: 0,
  offerDiscountAmount: 0,
  loyaltyRedemptionAmount: 0,
  serviceCharge: 0,
  packagingCharge: 0,
  defaultServiceCharge: 0,
  defaultPackagingCharge: 0,
  roundOff: 0,
  grandTotal: 0,
  taxBreakdown: [],
};

const platformOf = (state: PricingState): string | undefined => {
  const m = state.aggregatorMetadata as { platform?: string } | undefined;
  return m?.platform;
};

/** A cart line as the back end will store it: liquor under GST at the liquor VAT rate. */
export function cartBillLine(state: Pick<PricingState, 'liquorCategoryIds' | 'taxRegime' | 'liquorVatRate'>, l: CartLine): BillLine {
  const liquor = state.liquorCategoryIds.has(l.item.categoryId);
  const rate = liquor && (state.taxRegime || 'india_gst') === 'india_gst' ? num(state.liquorVatRate) : l.item.taxRate;
  return { amount: l.totalPrice, rate, liquor };
}

/** The settings part of a bill's set-up, as the cart holds them. */
function settingsSetup(state: PricingState): Omit<PricingSettings, 'liquorVatRate'> {
  return {
    taxInclusive: state.taxInclusive && state.taxRegime !== 'us_sales_tax',
    serviceChargeType: state.serviceChargeType,
    serviceChargePercent: state.serviceChargePercent,
    serviceChargeAmount: state.serviceChargeAmount,
    applyServiceChargeDineIn: state.applyServiceChargeDineIn,
    applyServiceChargeTakeaway: state.applyServiceChargeTakeaway,
    applyServiceChargeDelivery: state.applyServiceChargeDelivery,
    packagingCharge: state.packagingCharge,
    applyPackagingChargeDineIn: state.applyPackagingChargeDineIn,
    applyPackagingChargeTakeaway: state.applyPackagingChargeTakeaway,
    applyPackagingChargeDelivery: state.applyPackagingChargeDelivery,
    taxRegime: state.taxRegime || 'india_gst',
    vatRate: state.vatRate,
    vatReducedRate: state.vatReducedRate,
    stateTaxRate: state.stateTaxRate,
    cityTaxRate: state.cityTaxRate,
    countyTaxRate: state.countyTaxRate,
    alcoholAdditionalTaxRate: state.alcoholAdditionalTaxRate,
    skipTaxForAggregators: state.skipTaxForAggregators ?? true,
    defaultGstRate: state.defaultGstRate ?? 5,
  };
}

/** The cart's preview before any order exists. A cart without lines has no charges. */
export function computeCartTotals(state: PricingState): CartTotals {
  if (state.items.length === 0) return NOTHING;
  return computeBill(
    state.items.map((l) => cartBillLine(state, l)),
    {
      ...settingsSetup(state),
      orderType: state.orderType,
      source: platformOf(state) ?? 'pos',
      serviceChargeOverride: state.serviceChargeOverride,
      packagingChargeOverride: state.packagingChargeOverride,
      manualDiscount: state.discountAmount,
      offerDiscount: state.offerDiscountAmount,
      loyaltyPoints: state.loyaltyPointsToRedeem ?? 0,
      loyaltySettings: state.loyaltySettings,
      loyaltyAmount: state.loyaltyRedemptionAmount,
    },
  );
}

/**
 * The points the cart chose for a stored order that carries none yet: they are taken from her as
 * the payment starts (redeem_order_points), and until then the cart's bill shows them off it as the
 * back end will bill them. An order that already carries points keeps those, and the cart offers no
 * others: 0.
 */
export function pointsToTake(order: Pick<Order, 'loyaltyPointsRedeemed'> | undefined, state: Pick<PricingState, 'loyaltyPointsToRedeem'>): number {
  if (!order || order.loyaltyPointsRedeemed > 0) return 0;
  return Math.max(0, state.loyaltyPointsToRedeem ?? 0);
}

/** An order's set-up: its own snapshot of the billing settings, else the cart's copy of them. */
export function orderSetup(order: Order, state: PricingState): BillSetup {
  const s = settingsSetup(state);
  const pick = <T,>(own: T | null | undefined, fallback: T): T => (own ?? fallback) as T;
  return {
    taxInclusive: pick(order.billingTaxInclusive, s.taxInclusive),
    serviceChargeType: pick(order.billingServiceChargeType, s.serviceChargeType),
    serviceChargePercent: pick(order.billingServiceChargePercent, s.serviceChargePercent),
    serviceChargeAmount: pick(order.billingServiceChargeAmount, s.serviceChargeAmount),
    applyServiceChargeDineIn: pick(order.billingApplyScDineIn, s.applyServiceChargeDineIn),
    applyServiceChargeTakeaway: pick(order.billingApplyScTakeaway, s.applyServiceChargeTakeaway),
    applyServiceChargeDelivery: pick(order.billingApplyScDelivery, s.applyServiceChargeDelivery),
    packagingCharge: pick(order.billingPackagingCharge, s.packagingCharge),
    applyPackagingChargeDineIn: pick(order.billingApplyPkgDineIn, s.applyPackagingChargeDineIn),
    applyPackagingChargeTakeaway: pick(order.billingApplyPkgTakeaway, s.applyPackagingChargeTakeaway),
    applyPackagingChargeDelivery: pick(order.billingApplyPkgDelivery, s.applyPackagingChargeDelivery),
    taxRegime: pick(order.billingTaxRegime, s.taxRegime),
    vatRate: pick(order.billingVatRate, s.vatRate),
    vatReducedRate: pick(order.billingVatReducedRate, s.vatReducedRate),
    stateTaxRate: pick(order.billingStateTaxRate, s.stateTaxRate),
    cityTaxRate: pick(order.billingCityTaxRate, s.cityTaxRate),
    countyTaxRate: pick(order.billingCountyTaxRate, s.countyTaxRate),
    alcoholAdditionalTaxRate: pick(order.billingAlcoholAdditionalTaxRate, s.alcoholAdditionalTaxRate),
    skipTaxForAggregators: pick(order.billingSkipTaxForAggregators, s.skipTaxForAggregators),
    defaultGstRate: pick(order.billingDefaultGstRate, s.defaultGstRate),
    orderType: order.orderType,
    source: order.source || 'pos',
    serviceChargeOverride: order.serviceChargeOverride,
    packagingChargeOverride: order.packagingChargeOverride,
    manualDiscount: order.discountAmount,
    offerDiscount: order.offerDiscountAmount,
    loyaltyPoints: order.loyaltyPointsRedeemed,
    loyaltySettings: state.loyaltySettings,
    loyaltyAmount: order.loyaltyRedemptionAmount,
  };
}

/**
 * The stored order's own figures, as the payment and the printed bill show them. The tax
 * rows come from the amounts stored on the order; the split of a US sales tax between its
 * rates is not stored there, so those rows come from `worked`, the same bill worked out.
 */
export function storedTotals(order: Order, worked: CartTotals, regime: string): CartTotals {
  const rows: TaxBreakdownRow[] = [];
  const row = (c: Component, amount: number) => amount !== 0 && rows.push({ componentCode: c.code, componentName: c.name, rate: 0, taxableAmount: 0, taxAmount: amount, displayOrder: c.order });
  if (regime === 'simple_vat') {
    row(VAT_STANDARD, order.taxAmount);
    row(VAT_ALCOHOL, order.vatAmount);
  } else if (regime === 'us_sales_tax') {
    rows.push(...worked.taxBreakdown.filter((r) => r.componentCode !== ALCOHOL_TAX.code));
    row(ALCOHOL_TAX, order.vatAmount);
  } else {
    row(CGST, order.cgstAmount);
    row(SGST, order.sgstAmount);
    row(VAT_LIQUOR, order.vatAmount);
  }
  return {
    subtotal: order.subtotal,
    foodSubtotal: order.foodSubtotal,
    liquorSubtotal: order.liquorSubtotal,
    taxAmount: order.taxAmount,
    cgstAmount: order.cgstAmount,
    sgstAmount: order.sgstAmount,
    vatAmount: order.vatAmount,
    discountAmount: order.discountAmount,
    offerDiscountAmount: order.offerDiscountAmount,
    loyaltyRedemptionAmount: order.loyaltyRedemptionAmount,
    serviceCharge: order.serviceCharge,
    packagingCharge: order.packagingCharge,
    defaultServiceCharge: worked.defaultServiceCharge,
    defaultPackagingCharge: worked.defaultPackagingCharge,
    roundOff: order.roundOff,
    grandTotal: order.grandTotal,
    taxBreakdown: rows,
  };
}
