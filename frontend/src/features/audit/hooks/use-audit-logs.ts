import { useMutation, useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { AuditLogFilter } from '@/lib/bindings';
import { auditApi, auditKeys } from '../api';

/** The audit rows a filter selects, fresh for 10 s, while someone is signed in. */
export function useAuditLogs(filter: AuditLogFilter | undefined) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: auditKeys.logs(filter),
    queryFn: () => auditApi.getAuditLogs(filter ?? null),
    staleTime: 10_000,
    enabled: Boolean(token),
  });
}

export function useVerifyAuditIntegrity() {
  return useMutation({ mutationFn: () => auditApi.verifyIntegrity() });
}
