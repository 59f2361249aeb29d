// Features do not import each other: what two of them share lives in lib/ or components/,
// and the app composes them (the till is handed the other features' screens it opens).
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

/** Each import of the files under `dir` that lands in a feature `allowed` does not accept, as "file: module". */
function importsOfFeatures(dir: string, allowed: (file: string, feature: string) => boolean): string[] {
  return sourceFiles(dir).flatMap((file) =>
    importedModules(readFileSync(file, 'utf8'))
      .filter((m) => {
        const feature = featureOf(m, file);
        return feature !== undefined && !allowed(file, feature);
      })
      .map((m) => `${relative(SRC, file).split(sep).join('/')}: ${m}`),
  );
}

const ownFeature = (file: string, feature: string) => relative(FEATURES, file).split(sep)[0] === feature;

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
    expect(importsOfFeatures(FEATURES, ownFeature)).toEqual([]);
  });

  // A shared home that reached into a feature would carry that feature into every other.
  it.each(['lib', 'components'])('are imported by nothing in %s/', (home) => {
    expect(importsOfFeatures(join(SRC, home), () => false)).toEqual([]);
  });
});
