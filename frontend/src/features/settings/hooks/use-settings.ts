import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { settingsApi } from '@/lib/api';
import { QUERY_ROOTS, shellQueryKeys } from '@/lib/query-keys';
import { useAuthStore } from '@/features/auth/stores/auth-store';

/** The fields of the settings record that the shell reads; the rest passes through. */
export interface SettingsRecord {
  restaurantName?: string;
  appName?: string;
  autoLockTimeoutMinutes?: number;
  backupEnabled?: boolean;
  backupConsecutiveFailures?: number;
  lastBackupError?: string | null;
  locale?: string;
  currency?: string;
  [key: string]: unknown;
}

export function useSettings() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: shellQueryKeys.settings,
    queryFn: () => settingsApi.getSettings<SettingsRecord>(),
    staleTime: 300_000,
    enabled: Boolean(token),
  });
}

export function useUpdateSettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: Partial<SettingsRecord>) => settingsApi.updateSettings<SettingsRecord>(input),
    onSuccess: () => client.invalidateQueries({ queryKey: [QUERY_ROOTS.settings] }),
  });
}
