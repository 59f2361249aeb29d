// Where a signed-in user goes when they may not see the screen they opened.

export const SCREEN_FALLBACK_ROUTES: ReadonlyArray<{ permission: string; path: string }> = [
  { permission: 'screen:billing', path: '/' },
  { permission: 'screen:dashboard', path: '/dashboard' },
  { permission: 'screen:kds', path: '/kds' },
  { permission: 'screen:customers', path: '/customers' },
];

/** "/kds/kitchen" for the kitchen role, else the first route whose permission is held, else null. */
export function fallbackRoute(role: string | undefined, permissions: readonly string[]): string | null {
  if (role === 'kitchen') return '/kds/kitchen';
  return SCREEN_FALLBACK_ROUTES.find((r) => permissions.includes(r.permission))?.path ?? null;
}
