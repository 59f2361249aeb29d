import { useMemo, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { CircleUser as UserRound, Clock, Lock, LogOut, Receipt, Settings, User, Users } from '@/components/ui/icons';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { useNavigate } from 'react-router-dom';
import { CloseShiftDialog, OpenShiftDialog } from '@/features/payments/components/shift-dialogs';
import { useCurrentShift } from '@/features/payments/hooks/cash-shift-queries';
import { CreditSettlementSheet, type CreditPrinting } from '@/features/customers/components/credit-settlement-sheet';
import { useCustomerEvents } from '@/features/customers/hooks/use-customer-events';
import { MenuManagementSheet } from '@/features/menu/components/management/menu-management-sheet';
import { PayoutReconciliationSheet } from '@/features/aggregators/components/payout-reconciliation-sheet';
import type { RecipeHost } from '@/features/menu/components/management/item-dialogs';
import { DrinkRecipeSection } from '@/features/bar/components/drink-recipe-section';
import { printerApi } from '@/lib/printer-api';
import { useSettings } from '@/lib/settings';
import { usePermissions } from '@/lib/auth/permissions';
import { lockIfPossible } from '@/features/auth/stores/lock-store';
import { useAuditIntegrityNotice } from '@/features/terminal-sync/components/audit-integrity-notice';
import { useServiceNotice } from '@/lib/service-status';
import { NoticeSlot, presentNotices, ScreenNoticesContext } from '@/lib/screen-notices';
import { SyncStatusBadge, TerminalConfigHost, useSyncNotice } from '@/features/terminal-sync/components/sync-status-badge';
import { useSyncEvents } from '@/features/terminal-sync/hooks/use-sync-events';
import { locksByTable, tableLockStatus, useSyncStatus, useTableLocksPolling } from '@/features/terminal-sync/hooks/use-terminal-sync';
import { TableLocksContext } from '@/features/tables/table-locks';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatTime } from '@/lib/format';
import { useLogoutMutation } from '@/lib/auth/session';
import { useBarcodeScanner } from '@/lib/use-barcode-scanner';
import { AccountSettingsTabs } from './account-settings-tabs';
import type { MoreEntry } from '@/features/billing/pos-top-bar';
import { useOverpaidNotice } from '@/features/billing/overpaid-orders-notice';
import { AppSettingsDialog } from './settings-dialog';
import { InventoryPanel } from './inventory-panel';
import { drinkRecipeChecks, recipeHost } from './recipe-host';
import { useUnreadAlertBadge } from '@/features/purchasing/hooks/use-unread-alerts';
import { useBackupNotice } from './screen-guard';
import { Till } from './till';

// A bar item's recipe is the liquor it pours.
const drinkRecipeHost: RecipeHost = (item) => <DrinkRecipeSection menuItemId={item.id} menuItemName={item.name} />;

const creditPrinting: CreditPrinting = {
  printReceipt: (transactionId) => printerApi.printCreditPaymentReceipt(transactionId),
  printStatement: (customerId, startDate, endDate) => printerApi.printCreditStatement(customerId, startDate, endDate),
};

/**
 * The table locks as the floor shows them, polled while the floor is shown (every second while
 * it is on screen): those of the terminals linked to this one, and those of the waiters'
 * handhelds, which this terminal may serve with no other terminal linked at all.
 */
function useTerminalTableLocks(often = false) {
  const { terminalId } = useSyncStatus();
  const locks = locksByTable(useTableLocksPolling(true, often ? 1_000 : undefined).data);
  return (tableId: string) => tableLockStatus(locks, tableId, terminalId);
}

/** A menu entry with the keys that do the same beside it. */
function KeyedEntry({ icon, label, keys, onSelect }: { icon: ReactNode; label: string; keys: string; onSelect: () => void }) {
  return (
    <DropdownMenuItem className="min-h-11 justify-between gap-6" onSelect={onSelect}>
      <span className="flex items-center gap-2">
        {icon}
        {label}
      </span>
      <span className="text-xs text-muted-foreground">{keys}</span>
    </DropdownMenuItem>
  );
}

/**
 * What stands wrong on this terminal, for the top bars' notice cells: a broken audit chain, a
 * service that cannot start and a primary that refuses this terminal first, then what is wrong
 * with its sync otherwise, a bill paid twice and backups that keep failing.
 */
function useSignedInNotices() {
  const audit = useAuditIntegrityNotice();
  const services = useServiceNotice();
  const sync = useSyncNotice();
  const overpaid = useOverpaidNotice();
  const backups = useBackupNotice();
  return useMemo(() => presentNotices([audit, services, sync, overpaid, backups]), [audit, services, sync, overpaid, backups]);
}

// What "/" shows a signed-in user: the billing screen with the user's menu in its top bar,
// or their account, users and roles, with the sync listener, the notices of what stands wrong
// (in the top bar's notice cell, so that none of them moves a control) and the scanner. The
// billing view fills the guard's screen area; the account view scrolls in it.
export default function SignedInHome({ openSwitchUser }: { openSwitchUser: () => void }) {
  const user = useAuthStore((s) => s.user);
  const logout = useLogoutMutation();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [view, setView] = useState<'billing' | 'account'>('billing');
  const [khataOpen, setKhataOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [inventoryOpen, setInventoryOpen] = useState(false);
  const [reconOpen, setReconOpen] = useState(false);
  const navigate = useNavigate();
  const { hasPermission, canAccessAudit } = usePermissions();
  const settings = useSettings();
  const shiftsOn = settings.data?.shiftsEnabled ?? false;
  const currentShift = useCurrentShift().data;
  const [shiftDialog, setShiftDialog] = useState<'open' | 'close' | null>(null);
  useSyncEvents();
  useCustomerEvents();
  useBarcodeScanner();
  const [logoutAsk, setLogoutAsk] = useState(false);
  const notices = useSignedInNotices();
  const inventoryAllowed = hasPermission('screen:inventory');
  const alertBadge = useUnreadAlertBadge(inventoryAllowed);
  const sessionEntries: MoreEntry[] = [
    ...(inventoryAllowed ? [{ label: 'Inventory' as const, badge: alertBadge, onSelect: () => setInventoryOpen(true) }] : []),
    ...(hasPermission('screen:customers') ? [{ label: 'Customers' as const, onSelect: () => navigate('/customers') }] : []),
    { label: 'Credit / Khata' as const, onSelect: () => setKhataOpen(true) },
    ...(hasPermission('screen:menu') ? [{ label: 'Menu Management' as const, onSelect: () => setMenuOpen(true) }] : []),
    // Who may see the order history may open the sheet; its commands ask for "manage:billing" themselves.
    ...(hasPermission('report:own_shift') || hasPermission('screen:reports')
      ? [{ label: 'Aggregator Recon' as const, onSelect: () => setReconOpen(true) }]
      : []),
    ...(canAccessAudit ? [{ label: 'Audit Logs' as const, onSelect: () => navigate('/audit') }] : []),
  ];
  const userMenu = (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" className="h-11 max-w-[12rem] gap-2 px-3" aria-label="User menu" title={user?.displayName}>
          <User className="h-4 w-4 shrink-0" />
          <span className="hidden truncate xl:inline" data-testid="signed-in-user">
            {user?.displayName}
          </span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-[13rem]">
        {view === 'billing' ? (
          <DropdownMenuItem className="min-h-11" onSelect={() => setView('account')}>
            <UserRound className="h-4 w-4" />
            My Account
          </DropdownMenuItem>
        ) : (
          <DropdownMenuItem className="min-h-11" onSelect={() => setView('billing')}>
            <Receipt className="h-4 w-4" />
            Billing
          </DropdownMenuItem>
        )}
        <KeyedEntry icon={<Lock className="h-4 w-4" />} label="Lock Screen" keys="Ctrl+L" onSelect={lockIfPossible} />
        {shiftsOn &&
          (currentShift ? (
            <DropdownMenuItem className="min-h-11" onSelect={() => setShiftDialog('close')}>
              <Clock className="h-4 w-4" />
              <span className="flex flex-col leading-tight">
                Close Shift
                <span className="text-xs text-muted-foreground">Since {formatTime(currentShift.startAt.replace(' ', 'T'))}</span>
              </span>
            </DropdownMenuItem>
          ) : (
            <DropdownMenuItem className="min-h-11" onSelect={() => setShiftDialog('open')}>
              <Clock className="h-4 w-4" />
              Open Shift
            </DropdownMenuItem>
          ))}
        <KeyedEntry icon={<Users className="h-4 w-4" />} label="Switch User" keys="Ctrl+U" onSelect={openSwitchUser} />
        <DropdownMenuItem className="min-h-11" onSelect={() => setSettingsOpen(true)}>
          <Settings className="h-4 w-4" />
          Settings
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem className="min-h-11 text-destructive" onSelect={() => setLogoutAsk(true)}>
          <LogOut className="h-4 w-4" />
          Logout
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
  return (
    <ScreenNoticesContext.Provider value={notices}>
      <div className={view === 'billing' ? 'flex h-full flex-col bg-background text-foreground' : 'min-h-full bg-background text-foreground'} data-testid="signed-in-home">
        {view === 'billing' ? (
          <main className="min-h-0 flex-1">
            <TableLocksContext.Provider value={useTerminalTableLocks}>
              <Till
                onOpenSettings={() => setSettingsOpen(true)}
                sessionEntries={sessionEntries}
                userMenu={
                  <>
                    <SyncStatusBadge />
                    {userMenu}
                  </>
                }
              />
            </TableLocksContext.Provider>
          </main>
        ) : (
          <>
            <header className="sticky top-0 z-10 flex flex-wrap items-center justify-between gap-3 border-b bg-background px-3 py-2">
              <Button variant="outline" className="h-11 px-4" onClick={() => setView('billing')}>
                <Receipt className="mr-2 h-4 w-4" />
                Billing
              </Button>
              <NoticeSlot className="mr-auto" />
              {userMenu}
            </header>
            <main className="mx-auto max-w-4xl p-4">
              <AccountSettingsTabs />
            </main>
          </>
        )}
        <TerminalConfigHost />
        <ConfirmDialog
          open={logoutAsk}
          onOpenChange={setLogoutAsk}
          title="Confirm Logout"
          description="Are you sure you want to logout?"
          confirmText="Logout"
          variant="destructive"
          loading={logout.isPending}
          onConfirm={() => {
            setLogoutAsk(false);
            logout.mutate();
          }}
        />
        <OpenShiftDialog open={shiftDialog === 'open'} onClose={() => setShiftDialog(null)} onSkip={() => setShiftDialog(null)} />
        <CloseShiftDialog shift={currentShift} open={shiftDialog === 'close'} onClose={() => setShiftDialog(null)} />
        <AppSettingsDialog
          open={settingsOpen}
          onOpenChange={setSettingsOpen}
          onOpenInventory={
            inventoryAllowed
              ? () => {
                  setSettingsOpen(false);
                  setInventoryOpen(true);
                }
              : undefined
          }
          onOpenMenu={
            hasPermission('screen:menu')
              ? () => {
                  setSettingsOpen(false);
                  setMenuOpen(true);
                }
              : undefined
          }
        />
        <MenuManagementSheet open={menuOpen} onOpenChange={setMenuOpen} recipeHost={inventoryAllowed ? recipeHost(drinkRecipeHost) : undefined} drinkRecipes={drinkRecipeChecks} />
        <PayoutReconciliationSheet open={reconOpen} onClose={() => setReconOpen(false)} />
        <InventoryPanel open={inventoryOpen} onOpenChange={setInventoryOpen} alertBadge={alertBadge} />
        <CreditSettlementSheet open={khataOpen} onOpenChange={setKhataOpen} creditEnabled={settings.data?.creditEnabled ?? false} printing={creditPrinting} />
      </div>
    </ScreenNoticesContext.Provider>
  );
}
