import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { CircleUser as UserRound, Clock, Lock, LogOut, Receipt, Settings, ShieldCheck, User, Users, UtensilsCrossed, Wallet } from '@/components/ui/icons';
import { useNavigate } from 'react-router-dom';
import { CloseShiftDialog, OpenShiftDialog } from '@/features/payments/components/shift-dialogs';
import { useCurrentShift } from '@/features/payments/hooks/cash-shift-queries';
import { CreditSettlementSheet, type CreditPrinting } from '@/features/customers/components/credit-settlement-sheet';
import { MenuManagementSheet } from '@/features/menu/components/management/menu-management-sheet';
import { printerApi } from '@/features/printing/api';
import { useSettings } from '@/features/settings/hooks/use-settings';
import { usePermissions } from '@/lib/auth/permissions';
import { lockIfPossible } from '@/features/auth/stores/lock-store';
import { AuditIntegrityBanner } from '@/features/terminal-sync/components/audit-integrity-banner';
import { useSyncEvents } from '@/features/terminal-sync/hooks/use-sync-events';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatTime } from '@/lib/format';
import { useLogoutMutation } from '@/lib/auth/session';
import { useBarcodeScanner } from '@/lib/use-barcode-scanner';
import { AccountSettingsTabs } from './account-settings-tabs';
import { BillingScreen } from './billing/billing-screen';
import { AppSettingsDialog } from './settings-dialog';

const creditPrinting: CreditPrinting = {
  printReceipt: (transactionId) => printerApi.printCreditPaymentReceipt(transactionId),
  printStatement: (customerId, startDate, endDate) => printerApi.printCreditStatement(customerId, startDate, endDate),
};

// What "/" shows a signed-in user: the billing screen under the session bar, or their
// account, users and roles, with the sync listener, the audit banner and the scanner.
// The billing view fills the guard's screen area; the account view scrolls in it.
export default function SignedInHome({ openSwitchUser }: { openSwitchUser: () => void }) {
  const user = useAuthStore((s) => s.user);
  const logout = useLogoutMutation();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [view, setView] = useState<'billing' | 'account'>('billing');
  const [khataOpen, setKhataOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const navigate = useNavigate();
  const { hasPermission, canAccessAudit } = usePermissions();
  const settings = useSettings();
  const shiftsOn = settings.data?.shiftsEnabled ?? false;
  const currentShift = useCurrentShift().data;
  const [shiftDialog, setShiftDialog] = useState<'open' | 'close' | null>(null);
  useSyncEvents();
  useBarcodeScanner();
  return (
    <div className={view === 'billing' ? 'flex h-full flex-col bg-background text-foreground' : 'min-h-full bg-background text-foreground'} data-testid="signed-in-home">
      <AuditIntegrityBanner />
      <header className="sticky top-0 z-10 flex flex-wrap items-center justify-between gap-3 border-b bg-background p-4">
        <div className="font-semibold" data-testid="signed-in-user">
          {user?.displayName}
        </div>
        <div className="flex flex-wrap gap-2">
          {view === 'billing' ? (
            <Button variant="outline" size="lg" className="px-4" onClick={() => setView('account')}>
              <User className="mr-2 h-4 w-4" />
              My Account
            </Button>
          ) : (
            <Button variant="outline" size="lg" className="px-4" onClick={() => setView('billing')}>
              <Receipt className="mr-2 h-4 w-4" />
              Billing
            </Button>
          )}
          {hasPermission('screen:customers') && (
            <Button variant="outline" size="lg" className="px-4" aria-label="Customers" title="Customers" onClick={() => navigate('/customers')}>
              <UserRound className="h-4 w-4 xl:mr-2" />
              <span className="hidden xl:inline">Customers</span>
            </Button>
          )}
          <Button variant="outline" size="lg" className="px-4" aria-label="Credit / Khata" title="Credit / Khata" onClick={() => setKhataOpen(true)}>
            <Wallet className="h-4 w-4 xl:mr-2" />
            <span className="hidden xl:inline">Credit / Khata</span>
          </Button>
          {shiftsOn &&
            (currentShift ? (
              <Button variant="outline" size="lg" className="h-auto min-h-11 px-4" onClick={() => setShiftDialog('close')}>
                <Clock className="mr-2 h-4 w-4" />
                <span className="flex flex-col items-start leading-tight">
                  Close Shift
                  <span className="text-xs text-muted-foreground">Since {formatTime(currentShift.startAt.replace(' ', 'T'))}</span>
                </span>
              </Button>
            ) : (
              <Button variant="outline" size="lg" className="px-4" onClick={() => setShiftDialog('open')}>
                <Clock className="mr-2 h-4 w-4" />
                Open Shift
              </Button>
            ))}
          {canAccessAudit && (
            <Button variant="outline" size="lg" className="px-4" aria-label="Audit Logs" title="Audit Logs" onClick={() => navigate('/audit')}>
              <ShieldCheck className="h-4 w-4 xl:mr-2" />
              <span className="hidden xl:inline">Audit Logs</span>
            </Button>
          )}
          {hasPermission('screen:menu') && (
            <Button variant="outline" size="lg" className="px-4" aria-label="Menu Management" title="Menu Management" onClick={() => setMenuOpen(true)}>
              <UtensilsCrossed className="h-4 w-4 2xl:mr-2" />
              <span className="hidden 2xl:inline">Menu Management</span>
            </Button>
          )}
          <Button variant="outline" size="lg" className="px-4" onClick={() => setSettingsOpen(true)}>
            <Settings className="mr-2 h-4 w-4" />
            Settings
          </Button>
          <Button variant="outline" size="lg" className="px-4" onClick={lockIfPossible}>
            <Lock className="mr-2 h-4 w-4" />
            Lock
          </Button>
          <Button variant="outline" size="lg" className="px-4" onClick={openSwitchUser}>
            <Users className="mr-2 h-4 w-4" />
            Switch User
          </Button>
          <Button variant="outline" size="lg" className="px-4" onClick={() => logout.mutate()}>
            <LogOut className="mr-2 h-4 w-4" />
            Sign Out
          </Button>
        </div>
      </header>
      {view === 'billing' ? (
        <main className="min-h-0 flex-1">
          <BillingScreen onOpenSettings={() => setSettingsOpen(true)} />
        </main>
      ) : (
        <main className="mx-auto max-w-4xl p-4">
          <AccountSettingsTabs />
        </main>
      )}
      <OpenShiftDialog open={shiftDialog === 'open'} onClose={() => setShiftDialog(null)} onSkip={() => setShiftDialog(null)} />
      <CloseShiftDialog shift={currentShift} open={shiftDialog === 'close'} onClose={() => setShiftDialog(null)} />
      <AppSettingsDialog
        open={settingsOpen}
        onOpenChange={setSettingsOpen}
        onOpenMenu={
          hasPermission('screen:menu')
            ? () => {
                setSettingsOpen(false);
                setMenuOpen(true);
              }
            : undefined
        }
      />
      <MenuManagementSheet open={menuOpen} onOpenChange={setMenuOpen} />
      <CreditSettlementSheet open={khataOpen} onOpenChange={setKhataOpen} creditEnabled={settings.data?.creditEnabled ?? false} printing={creditPrinting} />
    </div>
  );
}
