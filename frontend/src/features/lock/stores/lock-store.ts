import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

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
