// The settings dialog as the app composes it: the settings feature's dialog and sections,
// with the sections and state that other features own handed in. Features never import each
// other; this is the one place where they meet.
import { useEffect } from 'react';
import { AggregatorSettings } from '@/features/aggregators/components/aggregator-settings';
import { LoyaltySettingsTab } from '@/features/loyalty/components/loyalty-settings-tab';
import { KitchenStationsSettings } from '@/features/menu/components/kitchen-stations-settings';
import { OffersPanel } from '@/features/offers/components/offers-panel';
import { SpecialInstructionsSettings } from '@/features/menu/components/special-instructions-settings';
import { useActiveKitchenStations } from '@/lib/kitchen-stations';
import { PaymentsSection } from '@/features/payments/components/payments-section';
import { PrinterSettingsSection } from '@/features/printing/components/printer-settings-section';
import { RolesTab } from '@/features/roles/components/roles-tab';
import { CloudSyncPanel } from '@/features/terminal-sync/components/cloud-sync-panel';
import { ManagerAuthDialog } from '@/features/settings/components/manager-auth-dialog';
import { SettingsDialog } from '@/features/settings/components/settings-dialog';
import { useHasManagerPin, useKdsAccessInfo } from '@/features/settings/hooks/use-settings';
import { useSettings, useUpdateSettings } from '@/lib/settings';
import { copyRecoveryKey, saveRecoveryKeyToFile } from '@/features/setup/recovery-key-actions';
import { useThemeStore } from '@/features/theme/stores/theme-store';
import { WasteCategoriesCard } from '@/features/wastage/components/waste-categories-card';
import { AccountTab } from '@/features/users/components/account-tab';
import { usePermissions } from '@/lib/auth/permissions';
import { UsersTab } from '@/features/users/components/users-tab';

// The printer section with what other features own: the preview setting, this terminal's
// address and the active kitchen stations.
function AppPrinterSettings() {
  const { hasPermission } = usePermissions();
  const settings = useSettings();
  const update = useUpdateSettings();
  const access = useKdsAccessInfo();
  const stations = useActiveKitchenStations();
  return (
    <PrinterSettingsSection
      canEditSettings={hasPermission('screen:settings')}
      terminalIp={access.data?.localIp}
      activeStations={(stations.data ?? []).filter((s) => s.isActive)}
      printPreview={{
        enabled: settings.data?.printPreviewEnabled !== false,
        saving: update.isPending,
        onChange: (printPreviewEnabled) => update.mutate({ printPreviewEnabled }),
      }}
    />
  );
}

// The recovery key is kept the same ways wherever it is shown.
const RECOVERY_KEY_ACTIONS = { copy: copyRecoveryKey, save: saveRecoveryKeyToFile };

/** The chip settings, with the settings feature's PIN check lent to them. */
function KotInstructionsTab() {
  const pinQuery = useHasManagerPin();
  const { refetch } = pinQuery;
  // The PIN may have been set since it was last read (another section, another terminal).
  useEffect(() => void refetch(), [refetch]);
  const hasManagerPin = pinQuery.data ?? false;
  return <SpecialInstructionsSettings hasManagerPin={hasManagerPin} Authorization={ManagerAuthDialog} />;
}

export function AppSettingsDialog({
  open,
  onOpenChange,
  onOpenInventory,
  onOpenMenu,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onOpenInventory?: () => void;
  onOpenMenu?: () => void;
}) {
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  return (
    <SettingsDialog
      open={open}
      onOpenChange={onOpenChange}
      hosted={{
        account: <AccountTab />, users: <UsersTab />, roles: <RolesTab />, loyalty: <LoyaltySettingsTab />, stations: <KitchenStationsSettings />,
        offers: <OffersPanel />, payments: <PaymentsSection />, instructions: <KotInstructionsTab />, printer: <AppPrinterSettings />,
        cloud: <CloudSyncPanel />, aggregator: <AggregatorSettings />,
      }}
      theme={theme}
      onThemeChange={setTheme}
      inventoryLinks={{ onOpenInventory, onOpenMenu, wasteCategories: <WasteCategoriesCard /> }}
      recoveryKey={RECOVERY_KEY_ACTIONS}
    />
  );
}
