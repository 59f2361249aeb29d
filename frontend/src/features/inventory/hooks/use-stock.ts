// The stock screens' reads and writes. Each write marks stale exactly what it changed, so
// that an open list shows the new figures without a reload.
import { useMutation, useQuery, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import type {
  CreateStockItemInput,
  OpeningStockRow,
  RecordAdjustmentInput,
  RecordStockInInput,
  RecordStockOutInput,
  RecordTransferInput,
  StockItemFilter,
  StockMovementFilter,
} from '@/lib/bindings';

import { inventoryApi, inventoryKeys, inventoryQueries, storageLocationApi, unitApi } from '../api';

const useSignedIn = () => Boolean(useAuthStore((s) => s.token));

export function useStockItems(filter: StockItemFilter) {
  return useQuery({ ...inventoryQueries.stockItems(filter), enabled: useSignedIn() });
}
export function useStockMovements(filter: StockMovementFilter) {
  return useQuery({ ...inventoryQueries.movements(filter), enabled: useSignedIn() });
}
export function useOpeningStockFlag() {
  return useQuery({ ...inventoryQueries.openingStockFlag(), enabled: useSignedIn() });
}
export function useStorageLocations(activeOnly: boolean) {
  return useQuery({ ...inventoryQueries.locations(activeOnly), enabled: useSignedIn() });
}
export function useUnits(activeOnly: boolean) {
  return useQuery({ ...inventoryQueries.units(activeOnly), enabled: useSignedIn() });
}
export function useLocationStock(stockItemId: string, enabled = true) {
  return useQuery({ ...inventoryQueries.locationStock(stockItemId), enabled: useSignedIn() && enabled && Boolean(stockItemId) });
}

function useStaling<V, R>(call: (v: V) => Promise<R>, stale: (v: V, r: R) => readonly QueryKey[]) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: call,
    onSuccess: (r, v) => Promise.all(stale(v, r).map((queryKey) => queryClient.invalidateQueries({ queryKey }))),
  });
}

// A new or removed item shows in every list, movement and recipe answer.
const everyInventoryKey = () => [inventoryKeys.all, inventoryKeys.locationStockAll];
/**
 * What a booking of stock changes: the item, the lists, the movements and the stock per location,
 * and, as a booking that leaves an item low raises its alerts and may draft its reorder, the
 * alert inbox and the purchase orders.
 */
const moved = (stockItemId: string) => [
  inventoryKeys.item(stockItemId),
  inventoryKeys.stockItemLists,
  inventoryKeys.movementLists,
  inventoryKeys.locationStockAll,
  queryKey(QUERY_ROOTS.alerts),
  queryKey(QUERY_ROOTS.purchaseOrders),
];

export const useCreateStockItem = () => useStaling((input: CreateStockItemInput) => inventoryApi.createStockItem(input), () => [...everyInventoryKey()]);
export const useUpdateStockItem = () =>
  useStaling(
    ({ id, input }: { id: string; input: Parameters<typeof inventoryApi.updateStockItem>[1] }) => inventoryApi.updateStockItem(id, input),
    ({ id }) => [inventoryKeys.item(id), inventoryKeys.stockItemLists],
  );
export const useDeleteStockItem = () => useStaling((id: string) => inventoryApi.deleteStockItem(id), () => [...everyInventoryKey()]);
export const useStockIn = () =>
  useStaling(
    (input: RecordStockInInput) => inventoryApi.recordStockIn(input),
    (input) => [...moved(input.stockItemId), ...(input.reason === 'opening_stock' ? [inventoryKeys.openingStockFlag] : [])],
  );
export const useStockOut = () => useStaling((input: RecordStockOutInput) => inventoryApi.recordStockOut(input), (input) => moved(input.stockItemId));
export const useStockAdjustment = () => useStaling((input: RecordAdjustmentInput) => inventoryApi.recordStockAdjustment(input), (input) => moved(input.stockItemId));
export const useStockTransfer = () => useStaling((input: RecordTransferInput) => inventoryApi.recordStockTransfer(input), (input) => moved(input.stockItemId));
export const useImportOpeningStock = () =>
  useStaling((items: OpeningStockRow[]) => inventoryApi.bulkImportOpeningStock(items), () => [...everyInventoryKey(), inventoryKeys.openingStockFlag]);

const locationLists = () => [inventoryKeys.locationLists];
export const useCreateLocation = () =>
  useStaling((input: Parameters<typeof storageLocationApi.createStorageLocation>[0]) => storageLocationApi.createStorageLocation(input), locationLists);
export const useUpdateLocation = () =>
  useStaling(
    ({ id, input }: { id: string; input: Parameters<typeof storageLocationApi.updateStorageLocation>[1] }) => storageLocationApi.updateStorageLocation(id, input),
    locationLists,
  );
export const useDeleteLocation = () => useStaling((id: string) => storageLocationApi.deleteStorageLocation(id), locationLists);
export const useCreateUnit = () => useStaling((input: Parameters<typeof unitApi.createUnit>[0]) => unitApi.createUnit(input), () => [inventoryKeys.unitLists]);

