// The guard that every desktop route passes, in this order: set-up status, set-up
// wizard, session restore, session check, sign-in, screen permission (with its
// redirect), then the screen in its frame with the backup banner (unless the screen says it in
// its top bar) and the lock overlay.
import { lazy, Suspense, useEffect, useMemo, useRef, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { Spinner } from '@/components/ui/spinner';
import { LockScreen } from '@/features/auth/components/lock-screen';
import { LoginScreen } from '@/features/auth/components/login-screen';
import { useLockStore } from '@/features/auth/stores/lock-store';
import type { Settings } from '@/lib/bindings';
import type { ScreenNotice } from '@/lib/screen-notices';
import { useSettings } from '@/lib/settings';
import { useSetupStatus } from '@/features/setup/hooks/use-setup';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useSessionCheck } from '@/lib/auth/session';
import { notify } from '@/lib/notify';
import { rememberedRestaurantName } from '@/lib/restaurant-name';
import { fallbackRoute } from './fallback-routes';
import { useIdleTimer } from './use-idle-timer';

// A terminal meets the wizard once in its life, so it is fetched only then.
const SetupWizard = lazy(() => import('@/features/setup/components/setup-wizard').then((m) => ({ default: m.SetupWizard })));

/**
 * A whole-window page that scrolls within the window when it is taller: the document
 * itself never scrolls.
 */
export function ScrollPage({ children }: { children: ReactNode }) {
  return <div className="h-full overflow-y-auto overscroll-contain">{children}</div>;
}

export function Waiting({ text }: { text: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-muted-foreground">
      <Spinner className="h-8 w-8" />
      <span>{text}</span>
    </div>
  );
}

/** What the backups' failures say, once they have failed three times in a row; null before. */
function backupFailureText(settings: Settings | undefined): string | null {
  const failures = settings?.backupConsecutiveFailures ?? 0;
  if (!settings || !settings.backupEnabled || failures < 3) return null;
  const last = settings.lastBackupError ? ` Last error: ${settings.lastBackupError}.` : '';
  return `Backups have failed ${failures} times in a row.${last} Check Settings → Backup.`;
}

/** The strip over a screen whose top bar has no notice cell. */
export function BackupFailureBanner() {
  const text = backupFailureText(useSettings().data);
  if (!text) return null;
  return (
    <div role="alert" className="flex items-center gap-2 bg-amber-500 px-4 py-2 text-sm text-black">
      <span aria-hidden>⚠</span>
      <span>{text}</span>
    </div>
  );
}

/** The same in a top bar's notice cell; null while backups are well. */
export function useBackupNotice(): ScreenNotice | null {
  const { data: settings } = useSettings();
  const text = backupFailureText(settings);
  return useMemo(
    () =>
      text === null
        ? null
        : {
            key: 'backups',
            label: 'No backups',
            title: `Backups have failed ${settings?.backupConsecutiveFailures ?? 0} times in a row`,
            tone: 'warning',
            details: (
              <p role="alert" className="flex gap-2 rounded-md bg-amber-500 p-3 text-sm text-black" data-testid="backup-failure-details">
                <span aria-hidden>⚠</span>
                <span>{text}</span>
              </p>
            ),
          },
    [text, settings?.backupConsecutiveFailures],
  );
}

/** The path a user without the screen's permission is sent to, or null. */
export function useFirstAccessibleRoute(): string | null {
  const role = useAuthStore((s) => s.user?.role);
  const permissions = useAuthStore((s) => s.permissions);
  return fallbackRoute(role, permissions);
}

/**
 * `noticesInTopBar`: the screen says the backups' failures in its top bar's notice cell
 * (`useBackupNotice`), so the guard puts no strip over it.
 */
export function ScreenGuard({ screen, children, noticesInTopBar = false }: { screen: string; children: ReactNode; noticesInTopBar?: boolean }) {
  const setup = useSetupStatus(true);
  const isInitialized = useAuthStore((s) => s.isInitialized);
  const initialize = useAuthStore((s) => s.initializeFromSecureStorage);
  const authenticated = useAuthStore((s) => s.isAuthenticated());
  const permitted = useAuthStore((s) => s.permissions.includes(`screen:${screen}`));
  const hasPin = useAuthStore((s) => Boolean(s.user?.hasPin));
  const session = useSessionCheck();
  const { data: settings } = useSettings();
  const locked = useLockStore((s) => s.isLocked);
  const lock = useLockStore((s) => s.lock);
  const unlock = useLockStore((s) => s.unlock);
  const fallback = useFirstAccessibleRoute();
  const location = useLocation();
  const navigate = useNavigate();
  const redirected = useRef<string | null>(null);

  useEffect(() => {
    if (!isInitialized) void initialize();
  }, [isInitialized, initialize]);

  // A session that ends while locked must not leave the lock behind.
  useEffect(() => {
    if (isInitialized && !authenticated && locked) unlock();
  }, [isInitialized, authenticated, locked, unlock]);

  const sessionAnswered = !session.isLoading;
  useEffect(() => {
    if (redirected.current !== location.pathname) redirected.current = null;
    if (!sessionAnswered || !authenticated || permitted || redirected.current !== null) return;
    redirected.current = location.pathname;
    if (fallback === null) {
      notify.error('No Access', {
        description: "Your account doesn't have access to any screens. Please contact an administrator.",
        duration: 5000,
      });
    } else if (fallback !== location.pathname) {
      notify.error('Access Denied', { description: "You don't have permission to access this screen.", duration: 3000 });
      navigate(fallback, { replace: true });
    }
  }, [sessionAnswered, authenticated, permitted, fallback, location.pathname, navigate]);

  const timeout = settings?.autoLockTimeoutMinutes ?? 0;
  useIdleTimer(timeout, lock, authenticated && !locked && hasPin && timeout > 0);

  if (setup.isLoading) return <Waiting text="Loading..." />;
  // An unreadable status counts as a completed set-up.
  if (setup.data && !setup.data.setupCompleted) {
    return (
      <ScrollPage>
        <Suspense fallback={<Waiting text="Loading..." />}>
          <SetupWizard />
        </Suspense>
      </ScrollPage>
    );
  }
  if (!isInitialized) return <Waiting text="Loading..." />;
  if (session.isLoading) return <Waiting text="Validating session..." />;
  if (!authenticated) {
    // The settings need a session: on a fresh page the name this page saw last stands in.
    const name = settings?.restaurantName || rememberedRestaurantName() || undefined;
    return (
      <ScrollPage>
        <LoginScreen restaurantName={name} />
      </ScrollPage>
    );
  }
  if (!permitted) return <Waiting text="Redirecting..." />;
  return (
    <div className="flex h-full flex-col">
      {!noticesInTopBar && <BackupFailureBanner />}
      <div className="min-h-0 flex-1 overflow-y-auto overscroll-contain" data-testid="screen-scroll" inert={locked ? true : undefined}>
        {children}
      </div>
      {locked && <LockScreen />}
    </div>
  );
}
