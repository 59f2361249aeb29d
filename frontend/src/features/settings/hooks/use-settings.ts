import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { settingsApi, settingsKeys } from '@/lib/settings';

/** Whether a manager PIN is set; shared by the Security and KDS sections. A failure reads as none. */
export function useHasManagerPin() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: settingsKeys.hasManagerPin,
    queryFn: () => settingsApi.hasManagerPin().catch(() => false),
    enabled: Boolean(token),
  });
}

/** The address staff open on a kitchen display's browser. */
export function useKdsAccessInfo() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: settingsKeys.kdsAccessInfo,
    queryFn: async () => {
      try {
        return await settingsApi.getKdsAccessInfo();
      } catch (error) {
        console.error('[settings] KDS access information could not be read:', error);
        throw error;
      }
    },
    enabled: Boolean(token),
    retry: false,
    staleTime: 60_000,
  });
}
