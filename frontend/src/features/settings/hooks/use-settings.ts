import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { UpdateSettingsInput } from '@/lib/bindings';
import { formatContext } from '@/lib/format';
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
  // Amounts and dates on every screen follow the restaurant's locale and currency.
  const locale = query.data?.locale;
  const currency = query.data?.currency;
  useEffect(() => {
    if (locale && currency) formatContext.update(locale, currency);
  }, [locale, currency]);
  return query;
}

/** Saves a section's keys; every settings query reloads afterwards. */
export function useUpdateSettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: UpdateSettingsInput) => settingsApi.updateSettings(input),
    onSuccess: () => client.invalidateQueries({ queryKey: settingsKeys.all }),
  });
}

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
