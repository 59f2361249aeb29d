import * as DialogPrimitive from '@radix-ui/react-dialog';
import { useCallback, useEffect, useRef, useState, type FormEvent, type RefObject } from 'react';
import { Button } from '@/components/ui/button';
import { Lock } from '@/components/ui/icons';
import { PinInput } from '@/components/ui/pin-input';
import { authApi } from '@/lib/auth/api';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatTime } from '@/lib/format';
import { errorMessage } from '@/lib/utils';
import { useLockStore } from '../stores/lock-store';

function lockedAtText(iso: string | null): string | null {
  if (!iso) return null;
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return null;
  return formatTime(at);
}

/**
 * While the lock is shown, every other layer of the page (the screen, and the dialogs,
 * menus and lists that render beside it at the end of the body, those opened later
 * included) is inert, so nothing but the lock takes focus, clicks or keys.
 */
function useOnlyLayer(layer: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const made = new Set<Element>();
    const own = () => {
      let node: Element | null = layer.current;
      while (node && node.parentElement !== document.body) node = node.parentElement;
      return node;
    };
    const apply = () => {
      const keep = own();
      for (const child of Array.from(document.body.children)) {
        if (child === keep || child.hasAttribute('inert') || child instanceof HTMLScriptElement) continue;
        child.setAttribute('inert', '');
        made.add(child);
      }
    };
    apply();
    const watcher = new MutationObserver(apply);
    watcher.observe(document.body, { childList: true });
    return () => {
      watcher.disconnect();
      for (const child of made) child.removeAttribute('inert');
    };
  }, [layer]);
}

/** Covers the whole window while the signed-in user's screen is locked. */
export function LockScreen() {
  const user = useAuthStore((s) => s.user);
  const token = useAuthStore((s) => s.token);
  const authenticated = useAuthStore((s) => s.isAuthenticated());
  const lockedAt = useLockStore((s) => s.lockedAt);
  const unlock = useLockStore((s) => s.unlock);
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [verifying, setVerifying] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const layer = useRef<HTMLDivElement>(null);
  // Taken before the rest of the page turns inert and drops the focus.
  const [focusedBefore] = useState(() => document.activeElement);
  useOnlyLayer(layer);

  const focusField = useCallback(() => field.current?.focus(), []);

  useEffect(() => {
    if (!authenticated) {
      unlock();
      useAuthStore.getState().clearAuth();
    }
  }, [authenticated, unlock]);

  useEffect(() => {
    const timer = setTimeout(focusField, 100);
    const onVisible = () => {
      if (document.visibilityState === 'visible') focusField();
    };
    window.addEventListener('focus', focusField);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('focus', focusField);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [focusField]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (verifying || pin.length < 4 || !token) return;
    setVerifying(true);
    setError(null);
    try {
      await authApi.verifyUserPin(token, pin);
      setPin('');
      unlock();
    } catch (failure) {
      setError(errorMessage(failure));
      setPin('');
      setTimeout(focusField, 50);
    } finally {
      setVerifying(false);
    }
  };

  const logout = () => {
    unlock();
    useAuthStore.getState().clearAuth();
  };

  const at = lockedAtText(lockedAt);
  const keep = (event: Event) => event.preventDefault();
  // A modal layer of its own, so that it stands above any dialog left open beneath it:
  // the focus trap and the outside-click and Escape handling of that dialog yield to it.
  return (
    <DialogPrimitive.Root open modal>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Content
          ref={layer}
          aria-describedby={undefined}
          data-testid="lock-screen"
          className="fixed inset-0 z-[10000] flex items-center justify-center bg-background/95 p-6 text-foreground backdrop-blur focus:outline-none"
          // Dialogs beneath switch pointer events off for the rest of the page.
          style={{ pointerEvents: 'auto' }}
          onEscapeKeyDown={keep}
          onPointerDownOutside={keep}
          onFocusOutside={keep}
          onInteractOutside={keep}
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            if (focusedBefore instanceof HTMLElement && focusedBefore.isConnected) focusedBefore.focus();
          }}
          onClick={focusField}
        >
          <div className="w-full max-w-sm space-y-6 text-center">
            <div className="mx-auto flex h-16 w-16 items-center justify-center rounded-full bg-primary/10 text-primary">
              <Lock className="h-8 w-8" aria-hidden />
            </div>
            <div>
              <DialogPrimitive.Title className="text-2xl font-bold">Screen Locked</DialogPrimitive.Title>
              <p className="mt-1 text-lg">{user?.displayName ?? 'User'}</p>
              {at && <p className="text-sm text-muted-foreground">{`Locked at ${at}`}</p>}
            </div>
            {user?.hasPin ? (
              <form className="space-y-3" onSubmit={submit}>
                <PinInput
                  ref={field}
                  aria-label="PIN"
                  className="h-14 text-center text-2xl"
                  placeholder="Enter your PIN"
                  value={pin}
                  onChange={setPin}
                />
                {error && (
                  <p role="alert" className="text-sm text-destructive dark:text-red-300">
                    {error}
                  </p>
                )}
                <Button type="submit" size="touch" className="w-full" disabled={pin.length < 4 || verifying}>
                  {verifying ? 'Verifying...' : 'Unlock'}
                </Button>
              </form>
            ) : (
              <div className="space-y-4">
                <p className="text-muted-foreground">No PIN configured for your account. Set up a PIN in user settings to use app lock.</p>
                <Button type="button" size="touch" className="w-full" onClick={logout}>
                  Logout
                </Button>
              </div>
            )}
          </div>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
