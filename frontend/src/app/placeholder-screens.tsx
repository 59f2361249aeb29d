// Stand-ins for screens that their own features bring later: the routes, the guard and
// the set-up road already lead here.
import { useAuthStore } from '@/features/auth/stores/auth-store';
import { useLockStore } from '@/features/lock/stores/lock-store';

export function ScreenPlaceholder({ title }: { title: string }) {
  const user = useAuthStore((s) => s.user);
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-2xl font-semibold">{title}</h1>
      {user && <p className="text-muted-foreground">Signed in as {user.displayName}</p>}
    </main>
  );
}

export function SignInScreen({ restaurantName }: { restaurantName?: string }) {
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2" data-testid="sign-in">
      <h1 className="text-2xl font-semibold">{restaurantName ?? 'Restaurant POS'}</h1>
      <p className="text-muted-foreground">Sign in comes next: the sign-in screen is not available yet.</p>
    </main>
  );
}

export function LockOverlay() {
  const lockedAt = useLockStore((s) => s.lockedAt);
  const name = useAuthStore((s) => s.user?.displayName);
  return (
    <div className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-2 bg-background/95">
      <h2 className="text-2xl font-semibold">Screen Locked</h2>
      {name && <p>{name}</p>}
      {lockedAt && <p className="text-sm text-muted-foreground">{new Date(lockedAt).toLocaleTimeString()}</p>}
    </div>
  );
}
