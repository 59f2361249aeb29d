import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { UpdateSettingsInput } from '@/lib/bindings';
import { settingsApi, settingsKeys } from '../api';

/** The restaurant's settings record, while someone is signed in. */
export function useSettings() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: settingsKeys.current,
    queryFn: () => settingsApi.getSettings(),
    staleTime: 300_000,
    enabled: Boolean(token),
  });
}

export function useUpdateSettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: UpdateSettingsInput) => settingsApi.updateSettings(input),
    onSuccess: () => client.invalidateQueries({ queryKey: settingsKeys.all }),
  });
}
