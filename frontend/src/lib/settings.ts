// The restaurant's settings record and this area's commands, read and saved by screens of
// every feature (the till, the kitchen board, shifts, the settings dialog). One query holds
// the record; a save reloads every settings query.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { command } from '@/lib/api-client';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { UpdateSettingsInput } from '@/lib/bindings';
import { formatContext } from '@/lib/format';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { rememberRestaurantName } from '@/lib/restaurant-name';

export const settingsApi = {
  getSettings: command('get_settings'),
  getBusinessDate: command('get_current_business_date'),
  updateSettings: command('update_settings', ['input']),
  hasManagerPin: command('has_manager_pin'),
  verifyManagerPin: command('verify_manager_pin', ['pin']),
  updateManagerPin: command('update_manager_pin', ['currentPin', 'newPin']),
  resetManagerPin: command('reset_manager_pin', ['ownerPassword', 'newPin']),
  regenerateRecoveryKey: command('regenerate_recovery_key', ['managerPin']),
  getKdsSettings: command('get_kds_settings'),
  updateKdsSettings: command('update_kds_settings', ['warningThreshold', 'overdueThreshold']),
  getKdsAccessInfo: command('get_kds_access_info'),
  getOpenOrderCount: command('get_open_order_count'),
};

export const settingsKeys = {
  all: queryKey(QUERY_ROOTS.settings),
  current: queryKey(QUERY_ROOTS.settings, 'current'),
  hasManagerPin: queryKey(QUERY_ROOTS.settings, 'hasManagerPin'),
  kdsAccessInfo: queryKey(QUERY_ROOTS.settings, 'kdsAccessInfo'),
  backups: queryKey(QUERY_ROOTS.settings, 'backups'),
};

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
