// What this terminal was told outside any query: the start-up report of a broken audit
// chain, which arrives as an event; and whether the terminal's configuration is open, which
// the sync badge and the sync notice both open. The sync state and the table locks are server
// data and live in the query cache (hooks/use-terminal-sync.ts).
import { create } from 'zustand';

export interface AuditIntegrityFailure {
  isValid: boolean;
  totalEntries: number;
  verifiedEntries: number;
  legacyEntries: number;
  firstInvalidId?: string | null;
  firstInvalidReason?: string | null;
}

export interface TerminalSyncState {
  auditIntegrityFailure?: AuditIntegrityFailure;
  setAuditIntegrityFailure: (failure: AuditIntegrityFailure | undefined) => void;
  configOpen: boolean;
  setConfigOpen: (open: boolean) => void;
}

export const useTerminalSyncStore = create<TerminalSyncState>()((set) => ({
  auditIntegrityFailure: undefined,
  setAuditIntegrityFailure: (auditIntegrityFailure) => set({ auditIntegrityFailure }),
  configOpen: false,
  setConfigOpen: (configOpen) => set({ configOpen }),
}));

export const terminalSyncStore = useTerminalSyncStore;
