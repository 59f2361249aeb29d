import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CategoryDrillDown, FoodCostView, SupplierPerformanceView } from '@/features/reports/components/food-cost-views';
import { LiquorStockView } from '@/features/reports/components/liquor-stock-view';
import { reportKeys } from '@/features/reports/api';
import {
  bottlePair,
  costTone,
  drillTone,
  filterLiquorItems,
  liquorCells,
  liquorTotals,
  liquorUnbalanced,
  movedPair,
  movementTypeLabel,
  movementUnits,
  quantityFigure,
  onTimeTone,
  percentTicks,
  reasonSlices,
  signedPercent,
  sourceSlices,
  targetFrom,
  trendPoints,
  urgencyBadge,
} from '@/features/reports/inventory-report-rules';
import { FIRST_FOOD_COST_CHOICE, type FoodCostChoice } from '@/features/reports/report-kinds';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { FoodCostByCategoryReport, FoodCostReport, LiquorStockItem, LiquorStockReport } from '@/lib/bindings';
import { removeBridge } from './fake-bridge';
import { show } from './report-view-fixture';


beforeEach(() => useAuthStore.setState({ token: 'a'.repeat(64), permissions: ['report:inventory'], expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
afterEach(() => {
  cleanup();
  removeBridge();
});

// A whole register row as the command answers it: a 750 ml bottle with nothing held or moved.
function bottle(over: Partial<LiquorStockItem>): LiquorStockItem {
  return {
    stockItemId: 'si-x', stockItemName: 'x', bottleSizeMl: 750, sku: null, supplierName: null, openingSealedBottles: 0, openingOpenMl: 0, openingTotalMl: 0,
    stockInBottles: 0, stockInMl: 0, salesMl: 0, wastageMl: 0, closingSealedBottles: 0, closingOpenMl: 0, closingTotalMl: 0, ...over,
  };
}

describe('the liquor register in bottles and in millilitres', () => {
  it.each([
    [1, 0, '1 bottle'],
    [2, 0, '2 bottles'],
    [2.6, 349.6, '2 bottles + 350ml'],
    [0, 120, '120ml'],
    [0, 0, '-'],
    [0, 0.4, '-'],
  ])('%s sealed and %s ml read %s', (bottles, ml, text) => expect(bottlePair(bottles, ml)).toBe(text));

  it.each([
    [1500, 750, '2 bottles'],
    [800, 750, '1 bottle + 50ml'],
    [60, 750, '60ml'],
    [0, 750, '-'],
    [1000, 0, '1 bottle + 250ml'],
  ])('%s ml moved in %s ml bottles read %s', (ml, size, text) => expect(movedPair(ml, size)).toBe(text));

  const gin = bottle({ stockItemName: 'Gin', supplierName: 'Spirit House', openingSealedBottles: 1, openingTotalMl: 750, stockInMl: 1500, salesMl: 800, closingSealedBottles: 1, closingOpenMl: 700, closingTotalMl: 1450 });

  it('writes opening and closing from the held bottles and the movements from their millilitres, or all in litres', () => {
    expect(liquorCells(gin, 'bottles')).toEqual({ opening: '1 bottle', stockIn: '2 bottles', sales: '1 bottle + 50ml', wastage: '-', closing: '1 bottle + 700ml' });
    expect(liquorCells(gin, 'ml')).toEqual({ opening: '0.750L', stockIn: '1.500L', sales: '0.800L', wastage: '-', closing: '1.450L' });
  });

  it('filters by a search ignoring case and by supplier name, and totals what is left', () => {
    const rum = bottle({ stockItemName: 'Old Rum', openingTotalMl: 650, closingTotalMl: 650 });
    expect(filterLiquorItems([gin, rum], 'GI', null)).toEqual([gin]);
    expect(filterLiquorItems([gin, rum], '', 'Spirit House')).toEqual([gin]);
    expect(filterLiquorItems([gin, rum], 'rum', 'Spirit House')).toEqual([]);
    expect(liquorTotals([gin, rum])).toEqual({ count: 2, openingMl: 1400, stockInMl: 1500, salesMl: 800, wastageMl: 0, closingMl: 2100 });
  });

  it.each([
    [0, false],
    [10, false],
    [10.5, true],
    [-11, true],
  ])('a row off by %s ml is tinted: %s', (off, tinted) => expect(liquorUnbalanced({ ...gin, closingTotalMl: gin.closingTotalMl + off })).toBe(tinted));
});

const register = (over: Partial<LiquorStockReport> = {}): LiquorStockReport => ({
  items: [bottle({ stockItemName: 'Gin', supplierName: 'Spirit House', closingSealedBottles: 1, closingTotalMl: 750, openingSealedBottles: 1, openingTotalMl: 750 }), bottle({ stockItemName: 'Rum', closingTotalMl: 5, openingTotalMl: 100 })],
  summary: { totalItems: 2, totalOpeningMl: 850, totalStockInMl: 0, totalSalesMl: 0, totalWastageMl: 0, totalClosingMl: 755 },
  locations: [{ id: 'l1', name: 'Bar' }, { id: 'l2', name: 'Back Bar' }],
  suppliers: [{ id: 's1', name: 'Spirit House' }],
  ...over,
});

describe('the liquor stock view', () => {
  it('asks for every location, offers no location choice, and tints a row that fails to balance', async () => {
    const bridge = show(<LiquorStockView startDate="2026-03-01" endDate="2026-03-07" />, () => register());
    const table = await screen.findByRole('table', { name: 'Liquor Stock Details' });
    expect(bridge.calls.map((c) => c.args)).toEqual([{ startDate: '2026-03-01', endDate: '2026-03-07', token: 'a'.repeat(64) }]);
    expect(screen.queryByLabelText('Location')).toBeNull();
    expect(screen.getByText('Figures cover all locations')).toBeTruthy();
    const rows = within(table).getAllByRole('row').slice(1, 3);
    expect(rows.map((r) => r.className.includes('bg-yellow'))).toEqual([false, true]);
    fireEvent.change(screen.getByLabelText('Supplier'), { target: { value: 's1' } });
    expect(within(table).getByText('Total (1 item)')).toBeTruthy();
  });

  it('hides the supplier choice without suppliers and says when the report fails', async () => {
    show(<LiquorStockView startDate="2026-03-01" endDate="2026-03-07" />, () => register({ items: [], suppliers: [] }));
    await screen.findByText('No liquor items found for the selected filters');
    expect(screen.queryByLabelText('Supplier')).toBeNull();
    cleanup();
    show(<LiquorStockView startDate="2026-03-01" endDate="2026-03-07" />, () => {
      throw 'database is locked';
    });
    await screen.findByText('Failed to load liquor stock report');
  });
});

describe('the report texts and colours', () => {
  it.each([
    ['stock_in', 'Stock In'],
    ['wastage', 'Wastage'],
    ['bar_transfer_in', 'Bar Transfer_in'],
  ])('movement type %s reads %s', (type, text) => expect(movementTypeLabel(type)).toBe(text));

  it('colours a cost by the target, the drill-down by its bands and punctuality by its own', () => {
    expect([costTone(32.6, 32.5), costTone(32.5, 32.5)]).toEqual(['red', 'green']);
    expect([36, 35, 25, 24.9].map(drillTone)).toEqual(['red', 'yellow', 'yellow', 'green']);
    expect([80, 79.9, 50, 49.9].map(onTimeTone)).toEqual(['green', 'yellow', 'yellow', 'red']);
    expect([signedPercent(2.25), signedPercent(0), signedPercent(-4.44)]).toEqual(['+2.3%', '0.0%', '-4.4%']);
  });

  it.each([
    ['expired', 'Expired', 'destructive'],
    ['critical', 'Critical', 'destructive'],
    ['warning', 'Warning', 'secondary'],
    ['approaching', 'Approaching', 'outline'],
    ['overdue', 'overdue', 'outline'],
  ])('urgency %s shows %s in the %s style', (urgency, text, variant) => expect(urgencyBadge(urgency)).toEqual({ text, variant }));

  it('gives the charts their slices, names and colours in turn, and the trend its days and ticks', () => {
    const reasons = reasonSlices([{ reason: 'Spoiled', count: 2, totalValue: 120, percentage: 60 }, { reason: 'Dropped', count: 1, totalValue: 80, percentage: 40 }]);
    expect(reasons.map((s) => [s.label, s.value, s.colour])).toEqual([['Spoiled (60.0%)', 120, '#6366f1'], ['Dropped (40.0%)', 80, '#f59e0b']]);
    const sources = sourceSlices([{ source: 'bar', count: 1, totalValue: 50, percentage: 25 }, { source: 'kitchen', count: 3, totalValue: 150, percentage: 75 }]);
    expect(sources.map((s) => s.label)).toEqual(['Bar/Liquor (25.0%)', 'Food (75.0%)']);
    const points = trendPoints([{ date: '2026-03-07', revenue: 100, foodCost: 41, costPercent: 41 }], 30);
    expect(points).toEqual([{ day: '03-07', date: '2026-03-07', costPercent: 41, target: 30 }]);
    expect(percentTicks(points)).toEqual([0, 11, 22, 33, 44]);
  });

  it('keys each report by its filters with the fixed placeholders of absent ones', () => {
    expect(reportKeys.stockMovements('a', 'b')).toEqual(['reports', 'stockMovements', 'a', 'b', 'all', 'all', 'all']);
    expect(reportKeys.foodCost('a', 'b')).toEqual(['reports', 'foodCost', 'a', 'b', 0, 'historical']);
    expect(reportKeys.expiryAlerts()).toEqual(['reports', 'expiryAlerts', 30]);
    expect(reportKeys.liquorStock('a', 'b')).toEqual(['reports', 'liquorStock', 'a', 'b', 'all']);
  });
});

const foodCost = (over: Partial<FoodCostReport> = {}): FoodCostReport => ({
  targetPercentage: 30, overallFoodCostPercent: 31, totalRevenue: 1000, totalFoodCost: 310, variance: 1, costMode: 'historical', trend: [], missingRecipes: [],
  byCategory: [{ categoryId: 'c1', categoryName: 'Mains', sales: 1000, foodCost: 310, costPercent: 31, marginPercent: 69 }],
  byItem: [{ itemId: 'i1', itemName: 'Biryani', categoryName: 'Mains', quantitySold: 4, revenue: 1000, foodCost: 310, costPercent: 31, marginPercent: 69 }],
  ...over,
});

const byCategory: FoodCostByCategoryReport = {
  overallFoodCost: 310, overallRevenue: 1000, overallFoodCostPercent: 31,
  categories: [
    { categoryId: 'c1', categoryName: 'Mains', itemCount: 1, totalFoodCost: 310, totalRevenue: 1000, foodCostPercent: 31, items: [{ menuItemId: 'i1', menuItemName: 'Biryani', orderCount: 4, totalRevenue: 1000, totalFoodCost: 310, foodCostPercent: 31 }] },
    { categoryId: 'c2', categoryName: 'Drinks', itemCount: 1, totalFoodCost: 10, totalRevenue: 100, foodCostPercent: 10, items: [{ menuItemId: 'i2', menuItemName: 'Lassi', orderCount: 2, totalRevenue: 100, totalFoodCost: 10, foodCostPercent: 10 }] },
  ],
};

describe('movement totals never add one unit to another', () => {
  const rows = [
    { movementType: 'stock_in', unit: 'kg' },
    { movementType: 'purchase', unit: 'pcs' },
    { movementType: 'stock_out', unit: 'kg' },
    { movementType: 'wastage', unit: 'ml' },
    { movementType: 'adjustment', unit: 'L' },
  ];
  it('sorts each total\'s units by the kinds it counts', () => {
    expect(movementUnits(rows)).toEqual({ in: ['kg', 'pcs'], out: ['kg'], wastage: ['ml'], all: ['L', 'kg', 'ml', 'pcs'] });
  });
  it.each([
    ['one unit reads in it', 12.34, ['kg'], 500, { value: '12.3 kg', subtitle: 'sub' }],
    ['no movement reads the bare number', 0, [], 0, { value: '0.0', subtitle: 'sub' }],
    ['several units read the money instead', 1023, ['kg', 'pcs'], 1500, { value: '₹1,500.00', subtitle: 'Mixed units: kg, pcs' }],
    ['several units without money read a dash', 1023, ['kg', 'pcs'], undefined, { value: '—', subtitle: 'Mixed units: kg, pcs' }],
  ])('%s', (_, quantity, units, money, figure) => {
    expect(quantityFigure(quantity as number, units as string[], 'sub', money as number | undefined)).toEqual(figure);
  });
});

/** The Reports panel's hold on the view's choice, as the panel keeps it. */
function HeldFoodCostView() {
  const [choice, setChoice] = useState<FoodCostChoice>(FIRST_FOOD_COST_CHOICE);
  return <FoodCostView startDate="2026-03-01" endDate="2026-03-07" choice={choice} onChoice={setChoice} />;
}

describe('the food cost view', () => {
  it('sends no target until one is typed, then reloads with it and colours the costs against it', async () => {
    const bridge = show(<HeldFoodCostView />, (cmd, args) =>
      cmd === 'get_food_cost_report' ? foodCost(args.targetPercentage === undefined ? {} : { targetPercentage: Number(args.targetPercentage), variance: 31 - Number(args.targetPercentage) }) : byCategory,
    );
    const target = await screen.findByLabelText('Target %');
    await waitFor(() => expect(target.getAttribute('placeholder')).toBe('30%'));
    const first = bridge.calls.find((c) => c.cmd === 'get_food_cost_report');
    expect(first?.args).toEqual({ startDate: '2026-03-01', endDate: '2026-03-07', costMode: 'historical', token: 'a'.repeat(64) });
    const itemCost = () => within(screen.getByRole('table', { name: 'Cost by Item' })).getByText('31.0%');
    expect(itemCost().className).toContain('text-red-600');
    fireEvent.change(target, { target: { value: '32.5' } });
    await waitFor(() => expect(screen.getByRole('group', { name: 'Variance' }).textContent).toContain('Under target'));
    expect(bridge.calls.filter((c) => c.cmd === 'get_food_cost_report').at(-1)?.args.targetPercentage).toBe(32.5);
    expect(itemCost().className).toContain('text-green-600');
  });

  it.each([
    ['', undefined],
    ['32.5', 32.5],
    ['0', 0],
    ['100', 100],
    ['100.5', undefined],
    ['-5', undefined],
  ])('a typed target of %j is sent as %s', (text, sent) => expect(targetFrom(text)).toBe(sent));

  it('opens any number of categories of the drill-down and closes one again', async () => {
    show(<CategoryDrillDown startDate="2026-03-01" endDate="2026-03-07" costMode="current" />, () => byCategory);
    fireEvent.click(await screen.findByRole('button', { name: 'Mains' }));
    fireEvent.click(screen.getByRole('button', { name: 'Drinks' }));
    expect([screen.queryByText('Biryani'), screen.queryByText('Lassi')].every(Boolean)).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Mains' }));
    expect(screen.queryByText('Biryani')).toBeNull();
    expect(screen.getByText('Lassi')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Drinks' }).getAttribute('aria-expanded')).toBe('true');
  });

  it('reads a failed supplier report as no data', async () => {
    show(<SupplierPerformanceView startDate="2026-03-01" endDate="2026-03-07" />, () => {
      throw 'Permission denied';
    });
    await screen.findByText('No supplier data for this period');
  });
});
