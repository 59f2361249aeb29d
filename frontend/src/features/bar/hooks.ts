// The bar's cached reads and its changes, each change marking stale what it moved.
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { OpenBottleFilter, OpenNewBottleInput, RecordWastageInput, SaveDrinkRecipeInput, WastageFilter } from '@/lib/bindings';
import { barApi, barKeys } from './api';
import type { FoodWastageEntry } from './rules';

const useSignedIn = () => Boolean(useAuthStore((s) => s.token));

export function useLiquorStockItems() {
  return useQuery({ queryKey: barKeys.liquorStockItems, queryFn: () => barApi.getLiquorStockItems(), enabled: useSignedIn(), staleTime: 300_000 });
}

export function useOpenBottles(filter: OpenBottleFilter = {}, enabled = true) {
  return useQuery({ queryKey: barKeys.openBottlesOf(filter), queryFn: () => barApi.getOpenBottles(filter), enabled: useSignedIn() && enabled, staleTime: 30_000 });
}

export function useBottlePours(bottleId: string | null) {
  return useQuery({
    queryKey: barKeys.bottlePours(bottleId),
    queryFn: () => barApi.getBottlePours(bottleId as string),
    enabled: useSignedIn() && Boolean(bottleId),
    staleTime: 30_000,
  });
}

export function usePendingWastages(locationId?: string) {
  return useQuery({ queryKey: barKeys.pendingWastagesOf(locationId), queryFn: () => barApi.getPendingWastages(locationId), enabled: useSignedIn(), staleTime: 30_000 });
}

export function useWastageHistory(filter: WastageFilter) {
  return useQuery({ queryKey: barKeys.wastageHistoryOf(filter), queryFn: () => barApi.getWastageHistory(filter), enabled: useSignedIn(), staleTime: 60_000 });
}

export function useFoodWastageHistory(from: string, to: string) {
  return useQuery({
    queryKey: barKeys.foodWastageHistory(from, to),
    queryFn: async () => (await barApi.getFoodWastageHistory(from, to)) as FoodWastageEntry[],
    enabled: useSignedIn(),
    staleTime: 0,
    retry: false,
  });
}

export function useDailyWastageSummary() {
  return useQuery({ queryKey: barKeys.dailyWastageSummary, queryFn: () => barApi.getDailyWastageSummary(), enabled: useSignedIn(), refetchInterval: 60_000 });
}

export function useStorageLocations() {
  return useQuery({ queryKey: barKeys.storageLocations, queryFn: () => barApi.getStorageLocations(true), enabled: useSignedIn(), staleTime: 300_000 });
}

const stale = (client: QueryClient, keys: readonly (readonly unknown[])[]) => Promise.all(keys.map((k) => client.invalidateQueries({ queryKey: [...k] })));

/** What a bottle opened, closed or poured from moves: every bottle list and the stock list. */
export const staleBottles = (client: QueryClient) => stale(client, [barKeys.openBottles, barKeys.liquorStockItems]);

const wastageKeys = [barKeys.pendingWastages, barKeys.wastageHistory, barKeys.dailyWastageSummary];

export function useOpenNewBottle() {
  const client = useQueryClient();
  return useMutation({ mutationFn: (input: OpenNewBottleInput) => barApi.openNewBottle(input), onSuccess: () => staleBottles(client) });
}

export function useCloseBottle() {
  const client = useQueryClient();
  return useMutation({ mutationFn: ({ id, reason }: { id: string; reason: 'empty' | 'discarded' }) => barApi.closeBottle(id, reason), onSuccess: () => staleBottles(client) });
}

export function useRecordBarWastage() {
  const client = useQueryClient();
  return useMutation({ mutationFn: (input: RecordWastageInput) => barApi.recordBarWastage(input), onSuccess: () => stale(client, wastageKeys) });
}

export function useApproveBarWastage() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ id, managerPin }: { id: string; managerPin: string }) => barApi.approveBarWastage(id, managerPin),
    onSuccess: () => stale(client, [...wastageKeys, barKeys.openBottles, barKeys.liquorStockItems]),
  });
}

export function useRejectBarWastage() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ id, reason, managerPin }: { id: string; reason: string; managerPin: string }) => barApi.rejectBarWastage(id, reason, managerPin),
    onSuccess: () => stale(client, wastageKeys),
  });
}

export function useDrinkRecipes(menuItemId: string, variantId?: string, enabled = true) {
  return useQuery({
    queryKey: barKeys.drinkRecipesOf(menuItemId, variantId),
    queryFn: () => barApi.getDrinkRecipes(menuItemId, variantId),
    enabled: useSignedIn() && enabled,
    staleTime: 300_000,
  });
}

export function useActiveVariants(itemId: string) {
  return useQuery({
    queryKey: barKeys.itemVariants(itemId),
    queryFn: async () => (await barApi.getItemVariants(itemId)).filter((v) => v.isActive),
    enabled: useSignedIn(),
    staleTime: 300_000,
  });
}

export function useLiquorItemsWithCompleteRecipes() {
  return useQuery({ queryKey: barKeys.liquorItemsWithCompleteRecipes, queryFn: () => barApi.getLiquorItemsWithCompleteRecipes(), enabled: useSignedIn(), staleTime: 300_000 });
}

export function useSaveDrinkRecipe() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: SaveDrinkRecipeInput) => barApi.saveDrinkRecipe(input),
    onSuccess: (_saved, input) =>
      stale(client, [
        barKeys.drinkRecipesOf(),
        barKeys.drinkRecipesOf(input.menuItemId),
        ...(input.variantId ? [barKeys.drinkRecipesOf(input.menuItemId, input.variantId)] : []),
        barKeys.liquorItemsWithCompleteRecipes,
      ]),
  });
}

export function useDeleteDrinkRecipe() {
  const client = useQueryClient();
  return useMutation({ mutationFn: (id: string) => barApi.deleteDrinkRecipe(id), onSuccess: () => stale(client, [barKeys.drinkRecipes, barKeys.liquorItemsWithCompleteRecipes]) });
}
