import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { UpdateSettingsInput } from '@/lib/bindings';
import { rememberRestaurantName } from '@/lib/restaurant-name';
import { settingsApi, settingsKeys } from '../api';

/** The restaurant's settings record, while someone is signed in. */
export function useSettings() {
  const token = useAuthStore((s) => s.token);
  const query = useQuery({
    queryKey: settingsKeys.current,
    queryFn: () => settingsApi.getSettings(),
    staleTime: 300_000,
    enabled: Boolean(token),
  });
  // Kept for the sign-in screen of the next page load, which may not read the settings.
  const name = query.data?.restaurantName;
  useEffect(() => {
    if (name) rememberRestaurantName(name);
  }, [name]);
  return query;
}

export function useUpdateSettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: UpdateSettingsInput) => settingsApi.updateSettings(input),
    onSuccess: () => client.invalidateQueries({ queryKey: settingsKeys.all }),
  });
}
