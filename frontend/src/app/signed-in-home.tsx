import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Lock, LogOut, Settings, Users } from '@/components/ui/icons';
import { lockIfPossible } from '@/features/auth/stores/lock-store';
import { AuditIntegrityBanner } from '@/features/terminal-sync/components/audit-integrity-banner';
import { useSyncEvents } from '@/features/terminal-sync/hooks/use-sync-events';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useLogoutMutation } from '@/lib/auth/session';
import { useBarcodeScanner } from '@/lib/use-barcode-scanner';
import { AccountSettingsTabs } from './account-settings-tabs';
import { AppSettingsDialog } from './settings-dialog';

// Stands at "/" for a signed-in user until the main screen takes that place, and
// already mounts what that screen will: the sync listener, the audit banner, the scanner.
// It scrolls inside the guard's screen area; its top bar stays in view.
export default function SignedInHome({ openSwitchUser }: { openSwitchUser: () => void }) {
  const user = useAuthStore((s) => s.user);
  const logout = useLogoutMutation();
  const [settingsOpen, setSettingsOpen] = useState(false);
  useSyncEvents();
  useBarcodeScanner();
  return (
    <div className="min-h-full bg-background text-foreground" data-testid="signed-in-home">
      <AuditIntegrityBanner />
      <header className="sticky top-0 z-10 flex flex-wrap items-center justify-between gap-3 border-b bg-background p-4">
        <div className="font-semibold" data-testid="signed-in-user">
          {user?.displayName}
        </div>
        <div className="flex gap-2">
          <Button variant="outline" size="lg" onClick={() => setSettingsOpen(true)}>
            <Settings className="mr-2 h-4 w-4" />
            Settings
          </Button>
          <Button variant="outline" size="lg" onClick={lockIfPossible}>
            <Lock className="mr-2 h-4 w-4" />
            Lock
          </Button>
          <Button variant="outline" size="lg" onClick={openSwitchUser}>
            <Users className="mr-2 h-4 w-4" />
            Switch User
          </Button>
          <Button variant="outline" size="lg" onClick={() => logout.mutate()}>
            <LogOut className="mr-2 h-4 w-4" />
            Sign Out
          </Button>
        </div>
      </header>
      <main className="mx-auto max-w-4xl p-4">
        <AccountSettingsTabs />
      </main>
      <AppSettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
    </div>
  );
}
