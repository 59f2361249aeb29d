// Features do not import each other: what two of them share lives in lib/ or components/,
// and the app composes them. The till still composes a few other features' screens and
// reads itself; those imports are listed here one by one, so that none is added and each
// comes off the list when it moves.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../../src');
const FEATURES = join(SRC, 'features');

/** Every module a source text names: static and type-only imports, re-exports and dynamic imports. */
function importedModules(source: string): string[] {
  const found: string[] = [];
  const forms = [/\b(?:import|export)\s+(?:type\s+)?[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/g, /\bimport\s*['"]([^'"]+)['"]/g, /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g];
  for (const form of forms) for (const m of source.matchAll(form)) found.push(m[1]);
  return found;
}

/** The feature a module belongs to, or undefined for lib/, components/, app/ and packages. */
function featureOf(specifier: string, fromFile: string): string | undefined {
  let target: string;
  if (specifier.startsWith('@/')) target = join(SRC, specifier.slice(2));
  else if (specifier.startsWith('.')) target = resolve(dirname(fromFile), specifier);
  else return undefined;
  const inFeatures = relative(FEATURES, target);
  return inFeatures.startsWith('..') ? undefined : inFeatures.split(sep)[0];
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? sourceFiles(join(dir, e.name)) : /\.(ts|tsx)$/.test(e.name) ? [join(dir, e.name)] : []));
}

/** Each import of a feature file that lands in another feature, as "file: module". */
function crossFeatureImports(): string[] {
  return sourceFiles(FEATURES).flatMap((file) => {
    const own = relative(FEATURES, file).split(sep)[0];
    return importedModules(readFileSync(file, 'utf8'))
      .filter((m) => {
        const other = featureOf(m, file);
        return other !== undefined && other !== own;
      })
      .map((m) => `${relative(SRC, file).split(sep).join('/')}: ${m}`);
  });
}

// The till's screens that still reach into the features they compose.
const STILL_TO_MOVE = [
  'features/billing/billing-screen.tsx: @/features/kots/components/kitchen-display',
  'features/billing/billing-screen.tsx: @/features/kots/components/kot-panel',
  'features/billing/billing-screen.tsx: @/features/loyalty/hooks/use-loyalty',
  'features/billing/billing-screen.tsx: @/features/menu/components/item-options-dialog',
  'features/billing/billing-screen.tsx: @/features/menu/hooks/use-menu-queries',
  'features/billing/billing-screen.tsx: @/features/payments/components/cash-entry-dialog',
  'features/billing/billing-screen.tsx: @/features/payments/components/shift-dialogs',
  'features/billing/billing-screen.tsx: @/features/tables/components/table-sheet',
  'features/billing/billing-screen.tsx: @/features/tables/hooks/use-tables',
  'features/billing/cancel-order-dialog.tsx: @/features/kots/api',
  'features/billing/cart-panel.tsx: @/features/loyalty/components/points-redemption-panel',
  'features/billing/cart-panel.tsx: @/features/menu/components/edit-special-instructions-dialog',
  'features/billing/charge-override-dialog.tsx: @/features/offers/api',
  'features/billing/customer-search.tsx: @/features/customers/api',
  'features/billing/customer-step-dialog.tsx: @/features/loyalty/components/loyalty-history-sheet',
  'features/billing/customer-step-dialog.tsx: @/features/loyalty/components/points-redemption-panel',
  'features/billing/discount-dialogs.tsx: @/features/offers/api',
  'features/billing/discount-dialogs.tsx: @/features/offers/components/available-offers-sheet',
  'features/billing/discount-dialogs.tsx: @/features/offers/components/bill-discount-dialog',
  'features/billing/discount-dialogs.tsx: @/features/offers/components/coupon-dialog',
  'features/billing/discount-dialogs.tsx: @/features/offers/components/item-discount-dialog',
  'features/billing/discount-dialogs.tsx: @/features/offers/hooks/use-offers',
  'features/billing/menu-panel.tsx: @/features/menu/hooks/use-menu-queries',
  'features/billing/payment-dialog.tsx: @/features/customers/api',
  'features/billing/payment-dialog.tsx: @/features/loyalty/components/points-earned',
  'features/billing/use-bill-totals.ts: @/features/menu/hooks/use-menu-queries',
  'features/billing/use-billing-flows.ts: @/features/kots/api',
  'features/billing/use-billing-flows.ts: @/features/menu/api',
  'features/billing/use-billing-flows.ts: @/features/offers/api',
  'features/billing/use-billing-flows.ts: @/features/tables/api',
];

describe('the import reader', () => {
  const file = join(FEATURES, 'tables', 'components', 'table-grid.tsx');
  it.each([
    ["import { orderApi } from '@/features/billing/api';", 'billing'],
    ["import type { Order } from '@/features/billing/api';", 'billing'],
    ['import {\n  useCartStore,\n  type CartState,\n} from "@/features/billing/stores/cart-store";', 'billing'],
    ["export { TableSheet } from '../../billing/table-sheet';", 'billing'],
    ["export * from '@/features/menu/api';", 'menu'],
    ["const Page = lazy(() => import('@/features/kots/components/kitchen-display'));", 'kots'],
    ["import '@/features/kots/components/kds.css';", 'kots'],
    ["import { pickable } from '../table-rules';", 'tables'],
    ["import { formatCurrency } from '@/lib/format';", undefined],
    ["import { Button } from '../../../components/ui/button';", undefined],
    ["import { useQuery } from '@tanstack/react-query';", undefined],
  ])('reads %j as landing in %s', (source, feature) => {
    const modules = importedModules(source);
    expect(modules).toHaveLength(1);
    expect(featureOf(modules[0], file)).toBe(feature);
  });
});

describe('features', () => {
  it('import no other feature', () => {
    const listed = new Set(STILL_TO_MOVE);
    expect(crossFeatureImports().filter((i) => !listed.has(i))).toEqual([]);
  });

  it('keep the list of imports still to move exact: a moved import leaves it', () => {
    const found = new Set(crossFeatureImports());
    expect(STILL_TO_MOVE.filter((i) => !found.has(i))).toEqual([]);
  });
});
