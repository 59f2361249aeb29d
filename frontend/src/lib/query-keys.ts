// The one query-key scheme: a key is [root, sub-key, ...parameters], its root naming the
// family of one feature's data. Each feature builds its keys beside its API object with
// `queryKey`; events and mutations mark a whole family stale by its root key. The roots
// live here, not in the features, because one feature's change may stale another's family
// (a payment stales the orders and the tables) and features do not import each other.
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
  services: 'services',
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

/** [root, ...parts]: `queryKey(QUERY_ROOTS.users, 'detail', id)`; the root alone names the family. */
export function queryKey<R extends QueryRoot, const P extends readonly unknown[]>(root: R, ...parts: P): readonly [R, ...P] {
  return [root, ...parts];
}
