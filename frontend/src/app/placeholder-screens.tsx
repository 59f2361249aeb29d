// Stand-ins for screens that their own features bring later: the routes, the guard and
// the set-up road already lead here.
import { useAuthStore } from '@/lib/auth/auth-store';

export function ScreenPlaceholder({ title }: { title: string }) {
  const user = useAuthStore((s) => s.user);
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-2xl font-semibold">{title}</h1>
      {user && <p className="text-muted-foreground">Signed in as {user.displayName}</p>}
    </main>
  );
}
