// The names report files are saved under, without their extension. Dates are the business
// dates "YYYY-MM-DD" the report was asked for; a one-day PDF of a range report names the day once.

const range = (name: string) => (start: string, end: string) => `${name}-${start}-to-${end}`;
const rangeOrDay = (name: string) => (start: string, end: string) => (start === end ? `${name}-${start}` : `${name}-${start}-to-${end}`);

export const exportNames = {
  dayEnd: (date: string) => `day-end-report-${date}`,
  sales: range('sales-report'),
  salesPdf: rangeOrDay('sales-report'),
  itemSales: range('item-sales-report'),
  itemSalesPdf: rangeOrDay('item-sales-report'),
  tax: range('tax-report'),
  tables: range('table-report'),
  cashDrawer: range('cash-drawer-report'),
  discounts: range('discount-report'),
  staff: range('staff-report'),
  kotTiming: range('kot-timing-report'),
  inventory: range('inventory-report'),
  stockMovement: range('stock-movement-report'),
  stockOverview: () => 'stock-overview-report',
  openingBalance: () => 'opening-balance-report',
  foodCost: range('food-cost-report'),
  stockAlerts: () => 'stock-alerts-report',
  supplierPerformance: range('supplier-performance-report'),
  wastage: rangeOrDay('wastage-report'),
  creditNotes: range('credit-note-report'),
  liquorStock: range('liquor-stock-report'),
  exciseRegister: (date: string) => `excise-daily-stock-register-${date}`,
  barSync: range('bar-sync-report'),
  aggregator: range('aggregator-report'),
  settlements: range('settlement-report'),
  zReport: (date: string) => `z-report-${date}`,
  consolidatedZReport: (date: string) => `consolidated-z-report-${date}`,
  gstr1: (period: string) => `gstr1-${period}`,
};
