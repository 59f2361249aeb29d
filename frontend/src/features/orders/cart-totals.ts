// The bill as the cart would be charged, worked out in the page so that every tap shows
// its effect at once; the stored order's figures are the back end's and win once it exists.
import type { ItemAddon, ItemVariant, MenuItem, Settings } from '@/lib/bindings';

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
>;

/** What the preview needs of the cart: its lines, its adjustments and the settings that price them. */
export interface PricingState extends PricingSettings {
  items: CartLine[];
  orderType: OrderType;
  discountAmount: number;
  offerDiscountAmount: number;
  loyaltyRedemptionAmount: number;
  liquorCategoryIds: Set<string>;
  aggregatorMetadata?: unknown;
  serviceChargeOverride: number | null;
  packagingChargeOverride: number | null;
}

/** A usable positive rate or amount; anything else (negative, NaN, infinite) counts as none. */
const Z = (x: number | null | undefined): number => (typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : 0);
export const round2 = (x: number): number => Math.round((x + Number.EPSILON) * 100) / 100;

export function linePrice(item: Pick<MenuItem, 'price'>, variant: Pick<ItemVariant, 'priceModifier'> | undefined, addons: readonly Pick<ItemAddon, 'price'>[]): number {
  return item.price + (variant?.priceModifier ?? 0) + addons.reduce((sum, a) => sum + a.price, 0);
}

function applies(state: PricingState, kind: 'ServiceCharge' | 'PackagingCharge'): boolean {
  const suffix = state.orderType === 'dine_in' ? 'DineIn' : state.orderType === 'takeaway' ? 'Takeaway' : 'Delivery';
  return Boolean(state[`apply${kind}${suffix}` as keyof PricingState]);
}

/** The cap of a manual discount: the whole bill before any discount. */
export function discountCap(state: PricingState): number {
  const s = state.items.reduce((sum, l) => sum + l.totalPrice, 0);
  const t = state.items.reduce((sum, l) => sum + (l.totalPrice * l.item.taxRate) / 100, 0);
  const c = (s * state.serviceChargePercent) / 100;
  const p = state.orderType !== 'dine_in' ? state.packagingCharge : 0;
  return s + t + c + p;
}

export function computeCartTotals(state: PricingState): CartTotals {
  const inclusive = state.taxInclusive && state.taxRegime !== 'us_sales_tax';
  const aggregator = Boolean(state.aggregatorMetadata);
  const carryOut = state.orderType === 'takeaway' || state.orderType === 'delivery';
  const liquor = state.items.filter((l) => state.liquorCategoryIds.has(l.item.categoryId));
  const food = state.items.filter((l) => !state.liquorCategoryIds.has(l.item.categoryId));

  const reducedFoodRate = state.taxRegime === 'simple_vat' && carryOut && Z(state.vatReducedRate) > 0 ? Z(state.vatReducedRate) : null;
  const part = (lines: CartLine[], rateOf: (l: CartLine) => number) => {
    let sub = 0;
    let tax = 0;
    for (const l of lines) {
      const rate = rateOf(l);
      if (inclusive) {
        const t = (l.totalPrice * rate) / (100 + rate);
        tax += t;
        sub += l.totalPrice - t;
      } else {
        tax += (l.totalPrice * rate) / 100;
        sub += l.totalPrice;
      }
    }
    return { sub, tax };
  };
  const foodPart = part(food, (l) => reducedFoodRate ?? l.item.taxRate);
  let liquorPart: { sub: number; tax: number };
  if (state.taxRegime === 'simple_vat') liquorPart = part(liquor, (l) => l.item.taxRate);
  else if (state.taxRegime === 'us_sales_tax') liquorPart = { sub: liquor.reduce((s, l) => s + l.totalPrice, 0), tax: 0 };
  else liquorPart = part(liquor, () => Z(state.liquorVatRate));

  const foodSubtotal = foodPart.sub;
  const liquorSubtotal = liquorPart.sub;
  const subtotal = foodSubtotal + liquorSubtotal;

  let defaultServiceCharge = 0;
  if (!aggregator && applies(state, 'ServiceCharge')) {
    defaultServiceCharge = state.serviceChargeType === 'fixed' ? state.serviceChargeAmount : round2((subtotal * state.serviceChargePercent) / 100);
  }
  const serviceCharge = state.serviceChargeOverride != null ? Math.max(0, state.serviceChargeOverride) : defaultServiceCharge;
  const defaultPackagingCharge = !aggregator && applies(state, 'PackagingCharge') ? state.packagingCharge : 0;
  const packagingCharge = state.packagingChargeOverride != null ? Math.max(0, state.packagingChargeOverride) : defaultPackagingCharge;
  const charges = serviceCharge + packagingCharge;

  const base = {
    subtotal,
    foodSubtotal,
    liquorSubtotal,
    discountAmount: state.discountAmount,
    offerDiscountAmount: state.offerDiscountAmount,
    loyaltyRedemptionAmount: state.loyaltyRedemptionAmount,
    serviceCharge,
    packagingCharge,
    defaultServiceCharge,
    defaultPackagingCharge,
  };
  const D = state.discountAmount + state.offerDiscountAmount;

  if (state.taxRegime === 'simple_vat') {
    const r = carryOut && Z(state.vatReducedRate) > 0 ? Z(state.vatReducedRate) : Z(state.vatRate);
    const Df = subtotal === 0 ? 0 : round2((D * foodSubtotal) / subtotal);
    const Dl = round2(D - Df);
    const foodTaxable = Math.max(0, foodSubtotal - Df);
    const standardVat = round2(round2((foodTaxable * r) / 100) + round2((charges * r) / 100));
    const liquorTaxable = Math.max(0, liquorSubtotal - Dl);
    const alcoholVat = liquorPart.tax === 0 || liquorSubtotal === 0 ? 0 : round2((liquorPart.tax * liquorTaxable) / liquorSubtotal);
    const rows: TaxBreakdownRow[] = [];
    if (standardVat > 0) rows.push({ componentCode: 'VAT_STANDARD', componentName: 'VAT', rate: r, taxableAmount: foodTaxable + charges, taxAmount: standardVat, displayOrder: 1 });
    if (alcoholVat > 0) rows.push({ componentCode: 'VAT_ALCOHOL', componentName: 'VAT (Alcohol)', rate: 0, taxableAmount: liquorTaxable, taxAmount: alcoholVat, displayOrder: 2 });
    return {
      ...base,
      taxAmount: standardVat,
      vatAmount: alcoholVat,
      cgstAmount: 0,
      sgstAmount: 0,
      roundOff: 0,
      grandTotal: round2(subtotal + standardVat + alcoholVat + charges - D - state.loyaltyRedemptionAmount),
      taxBreakdown: rows,
    };
  }

  if (state.taxRegime === 'us_sales_tax') {
    const taxable = Math.max(0, subtotal - D) + charges;
    const parts = [
      ['SALES_TAX_STATE', 'State Tax', Z(state.stateTaxRate), 1],
      ['SALES_TAX_CITY', 'City Tax', Z(state.cityTaxRate), 2],
      ['SALES_TAX_COUNTY', 'County Tax', Z(state.countyTaxRate), 3],
    ] as const;
    const rows: TaxBreakdownRow[] = [];
    let sum = 0;
    for (const [code, name, rate, order] of parts) {
      const amount = round2((taxable * rate) / 100);
      sum += amount;
      if (amount > 0) rows.push({ componentCode: code, componentName: name, rate, taxableAmount: taxable, taxAmount: amount, displayOrder: order });
    }
    const taxAmount = round2(sum);
    const liquorShare = subtotal === 0 ? 0 : round2((D * liquorSubtotal) / subtotal);
    const alcoholTaxable = Math.max(0, liquorSubtotal - liquorShare);
    const alcoholRate = Z(state.alcoholAdditionalTaxRate);
    const alcoholTax = round2((alcoholTaxable * alcoholRate) / 100);
    if (alcoholTax > 0) rows.push({ componentCode: 'ALCOHOL_TAX', componentName: 'Alcohol Tax', rate: alcoholRate, taxableAmount: alcoholTaxable, taxAmount: alcoholTax, displayOrder: 4 });
    return {
      ...base,
      taxAmount,
      vatAmount: alcoholTax,
      cgstAmount: 0,
      sgstAmount: 0,
      roundOff: 0,
      grandTotal: round2(subtotal + taxAmount + alcoholTax + charges - D - state.loyaltyRedemptionAmount),
      taxBreakdown: rows,
    };
  }

  // India GST: the charges carry the food's effective rate; liquor carries state VAT instead.
  const effectiveRate = foodSubtotal === 0 ? 0 : (foodPart.tax / foodSubtotal) * 100;
  const gstOnCharges = (charges * effectiveRate) / 100;
  const taxAmount = aggregator ? 0 : round2(foodPart.tax + gstOnCharges);
  const vatAmount = round2(liquorPart.tax);
  const cgstAmount = aggregator ? 0 : round2(taxAmount / 2);
  const sgstAmount = aggregator ? 0 : round2(taxAmount - cgstAmount);
  const total = subtotal + taxAmount + vatAmount + charges - D - state.loyaltyRedemptionAmount;
  // Rounded to the cent first, so that float dust never tips a half the wrong way.
  const rounded = Math.floor(round2(total) + 0.5);
  const roundOff = round2(rounded - total);
  const rows: TaxBreakdownRow[] = [];
  if (cgstAmount > 0) rows.push({ componentCode: 'CGST', componentName: 'CGST', rate: 0, taxableAmount: 0, taxAmount: cgstAmount, displayOrder: 1 });
  if (sgstAmount > 0) rows.push({ componentCode: 'SGST', componentName: 'SGST', rate: 0, taxableAmount: 0, taxAmount: sgstAmount, displayOrder: 2 });
  if (vatAmount > 0) rows.push({ componentCode: 'VAT_LIQUOR', componentName: 'VAT (Liquor)', rate: Z(state.liquorVatRate), taxableAmount: liquorSubtotal, taxAmount: vatAmount, displayOrder: 3 });
  return { ...base, taxAmount, vatAmount, cgstAmount, sgstAmount, roundOff, grandTotal: rounded, taxBreakdown: rows };
}
