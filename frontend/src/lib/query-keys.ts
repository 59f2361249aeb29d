// Query keys are arrays whose first element is the feature's root key; invalidating a
// root key marks every cached query under it stale.
import type { QueryClient, QueryKey } from '@tanstack/react-query';

export const QUERY_ROOTS = {
  menu: 'menu',
  stations: 'stations',
  specialInstructions: 'special-instructions',
  orders: 'orders',
  refunds: 'refunds',
  kots: 'kots',
  kdsMetrics: 'kdsMetrics',
  payments: 'payments',
  tables: 'tables',
  reservations: 'reservations',
  waitlist: 'waitlist',
  setup: 'setup',
  settings: 'settings',
  printers: 'printers',
  reports: 'reports',
  gatewayRates: 'gateway-rates',
  aggregatorRecon: 'aggregator-recon',
  sync: 'sync',
  discounts: 'discounts',
  inventory: 'inventory',
  foodPhysicalCount: 'foodPhysicalCount',
  storageLocations: 'storageLocations',
  units: 'units',
  locationStock: 'locationStock',
  stationMappings: 'stationMappings',
  suppliers: 'suppliers',
  alerts: 'alerts',
  purchaseOrders: 'purchaseOrders',
  auth: 'auth',
  users: 'users',
  audit: 'audit',
  customers: 'customers',
  offers: 'offers',
  loyalty: 'loyalty',
  credit: 'credit',
  aggregator: 'aggregator',
  rbac: 'rbac',
  barTransfer: 'barTransfer',
  barConsumption: 'barConsumption',
  foodWastage: 'food-wastage',
  shifts: 'shifts',
} as const;

export type QueryRoot = (typeof QUERY_ROOTS)[keyof typeof QUERY_ROOTS];

/** [root, sub-key, ...parameters]. */
export function queryKey(root: QueryRoot, sub?: string, ...params: unknown[]): QueryKey {
  return sub === undefined ? [root] : [root, sub, ...params];
}

/** Marks every query under each root stale. */
export function invalidateRoots(client: QueryClient, ...roots: QueryRoot[]): Promise<void> {
  return Promise.all(roots.map((root) => client.invalidateQueries({ queryKey: [root] }))).then(() => undefined);
}

// Keys that the shell itself reads.
export const shellQueryKeys = {
  setupStatus: ['setup', 'status'] as const,
  session: ['auth', 'session'] as const,
  settings: ['settings', 'current'] as const,
  hasManagerPin: ['settings', 'hasManagerPin'] as const,
  syncState: ['sync', 'state'] as const,
  syncConfig: ['sync', 'config'] as const,
  syncLocks: ['sync', 'locks'] as const,
  syncIsPrimary: ['sync', 'isPrimary'] as const,
};
