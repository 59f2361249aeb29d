// The kitchen stations as the screens read and change them; any change reloads both lists.
// Kept apart from any one feature: the menu assigns items to stations, the kitchen board
// filters by them, the printer settings give each its printer.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CreateKitchenStationInput, UpdateKitchenStationInput } from '@/lib/bindings';
import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const kitchenStationApi = {
  getKitchenStations: command('get_kitchen_stations'),
  getAllKitchenStations: command('get_all_kitchen_stations'),
  createKitchenStation: command('create_kitchen_station', ['input']),
  updateKitchenStation: command('update_kitchen_station', ['id', 'input']),
  deleteKitchenStation: command('delete_kitchen_station', ['id']),
};

export const stationKeys = {
  all: queryKey(QUERY_ROOTS.stations),
  active: queryKey(QUERY_ROOTS.stations, 'active'),
  allStations: queryKey(QUERY_ROOTS.stations, 'allStations'),
};

export function useActiveKitchenStations() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: stationKeys.active, queryFn: () => kitchenStationApi.getKitchenStations(), enabled: Boolean(token), staleTime: 300_000 });
}

export function useAllKitchenStations() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: stationKeys.allStations, queryFn: () => kitchenStationApi.getAllKitchenStations(), enabled: Boolean(token), staleTime: 300_000 });
}

function useStationMutation<V, R>(call: (v: V) => Promise<R>) {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: call, onSuccess: () => queryClient.invalidateQueries({ queryKey: stationKeys.all }) });
}

export const useCreateKitchenStation = () => useStationMutation((input: CreateKitchenStationInput) => kitchenStationApi.createKitchenStation(input));
export const useUpdateKitchenStation = () =>
  useStationMutation(({ id, input }: { id: string; input: UpdateKitchenStationInput }) => kitchenStationApi.updateKitchenStation(id, input));
export const useDeleteKitchenStation = () => useStationMutation((id: string) => kitchenStationApi.deleteKitchenStation(id));
