import { toast } from 'sonner';
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { useAuthStore } from '@/lib/auth/auth-store';

export interface LockState {
  isLocked: boolean;
  lockedAt: string | null;
  lock: () => void;
  unlock: () => void;
}

// The lock must survive a reload of the page (a reload must not lift it) but is neither
// part of the session file nor of the local-storage records, so it lives in this page's
// session storage.
export const useLockStore = create<LockState>()(
  persist(
    (set) => ({
      isLocked: false,
      lockedAt: null,
      lock: () => set({ isLocked: true, lockedAt: new Date().toISOString() }),
      unlock: () => set({ isLocked: false, lockedAt: null }),
    }),
    {
      name: 'pos-lock',
      storage: createJSONStorage(() => sessionStorage),
      partialize: (s) => ({ isLocked: s.isLocked, lockedAt: s.lockedAt }),
    },
  ),
);

export const lockStore = useLockStore;

/** Locks the screen for a user with a PIN; anyone else only hears how to get one. */
export function lockIfPossible() {
  if (useAuthStore.getState().user?.hasPin) useLockStore.getState().lock();
  else toast.warning('Set up your PIN in user settings to use app lock');
}
