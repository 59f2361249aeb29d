// The food wastage reads and changes, each change marking stale what it moved.
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { createContext, useContext } from 'react';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CreateFoodWasteCategoryInput, FoodWastageFilterFull, RecordFoodWastageInput, UpdateFoodWasteCategoryInput } from '@/lib/bindings';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { foodWastageApi, foodWastageKeys, type WastageBarCalls } from './api';

const useSignedIn = () => Boolean(useAuthStore((s) => s.token));

/** The bar's calls as the page that shows these screens was handed them. */
export const WastageBarContext = createContext<WastageBarCalls | null>(null);

export function useBarCalls(): WastageBarCalls {
  const calls = useContext(WastageBarContext);
  if (!calls) throw new Error('The food wastage screens need the bar calls');
  return calls;
}

export function useWasteCategories(activeOnly?: boolean) {
  return useQuery({ queryKey: foodWastageKeys.categories(activeOnly), queryFn: () => foodWastageApi.getCategories(activeOnly), enabled: useSignedIn(), staleTime: 300_000 });
}

export function usePendingFoodWastages(locationId?: string) {
  return useQuery({ queryKey: foodWastageKeys.pending(locationId), queryFn: () => foodWastageApi.getPendingWastages(locationId), enabled: useSignedIn(), staleTime: 30_000 });
}

export function useFoodWastageHistory(filter: FoodWastageFilterFull) {
  return useQuery({ queryKey: foodWastageKeys.history(filter), queryFn: () => foodWastageApi.getHistoryFull(filter), enabled: useSignedIn(), staleTime: 60_000 });
}

export function useDailyWastageSummary() {
  const bar = useBarCalls();
  return useQuery({ queryKey: bar.summaryKey, queryFn: () => bar.getDailyWastageSummary(), enabled: useSignedIn(), refetchInterval: 60_000 });
}

/** The evidence of a record, read afresh each time a dialog shows it; nothing when it cannot be read. */
export function useWastagePhoto(path: string | null | undefined, shown: boolean) {
  const bar = useBarCalls();
  return useQuery({
    queryKey: bar.photoKey(path ?? ''),
    queryFn: () => bar.getWastagePhoto(path as string),
    enabled: useSignedIn() && shown && Boolean(path),
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
}

const stale = (client: QueryClient, keys: readonly (readonly unknown[])[]) => Promise.all(keys.map((k) => client.invalidateQueries({ queryKey: [...k] })));

/** Every list a decision or a new record moves: the pending list, the history and today's total. */
const listKeys = (bar: WastageBarCalls) => [foodWastageKeys.pendingLists, foodWastageKeys.historyLists, bar.summaryKey];

export function useRecordFoodWastage() {
  const client = useQueryClient();
  const bar = useBarCalls();
  return useMutation({ mutationFn: (input: RecordFoodWastageInput) => foodWastageApi.recordWastage(input), onSuccess: () => stale(client, listKeys(bar)) });
}

export function useApproveFoodWastage() {
  const client = useQueryClient();
  const bar = useBarCalls();
  return useMutation({
    mutationFn: ({ id, managerPin }: { id: string; managerPin: string }) => foodWastageApi.approveWastage(id, managerPin),
    // The stock left the item and its location: every stock read is stale with it.
    onSuccess: () => stale(client, [...listKeys(bar), [QUERY_ROOTS.inventory], [QUERY_ROOTS.locationStock]]),
  });
}

export function useRejectFoodWastage() {
  const client = useQueryClient();
  const bar = useBarCalls();
  return useMutation({
    mutationFn: ({ id, reason, managerPin }: { id: string; reason: string; managerPin: string }) => foodWastageApi.rejectWastage(id, reason, managerPin),
    onSuccess: () => stale(client, listKeys(bar)),
  });
}

const staleCategories = (client: QueryClient) => stale(client, [foodWastageKeys.categoryLists]);

export function useCreateWasteCategory() {
  const client = useQueryClient();
  return useMutation({ mutationFn: (input: CreateFoodWasteCategoryInput) => foodWastageApi.createCategory(input), onSuccess: () => staleCategories(client) });
}

export function useUpdateWasteCategory() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ id, input }: { id: string; input: UpdateFoodWasteCategoryInput }) => foodWastageApi.updateCategory(id, input),
    onSuccess: () => staleCategories(client),
  });
}

export function useToggleWasteCategory() {
  const client = useQueryClient();
  return useMutation({ mutationFn: (id: string) => foodWastageApi.toggleCategory(id), onSuccess: () => staleCategories(client) });
}
