import type { ExciseRegisterRow } from '@/features/reports/export/stock-records';

// A whole register row, every figure 0 unless given.
export function registerRow(over: Partial<ExciseRegisterRow>): ExciseRegisterRow {
  return {
    stockItemId: 'stk-x', brandName: 'x', categoryName: null, sizeMl: 750, alcoholPercentage: null,
    openingSealedBottles: 0, openingOpenBottlesMl: 0, openingTotalMl: 0, openingBl: 0,
    receiptBottles: 0, receiptMl: 0, receiptBl: 0, permitNumbers: [], invoiceNumbers: [],
    salesBottleCount: 0, salesBottleMl: 0, salesPegMl: 0, salesTotalMl: 0, salesBl: 0,
    breakageBottles: 0, breakageMl: 0, spillageMl: 0, compMl: 0, wastageTotalMl: 0, wastageBl: 0,
    closingSealedBottles: 0, closingOpenBottlesMl: 0, closingTotalMl: 0, closingBl: 0, remarks: null,
    ...over,
  };
}
