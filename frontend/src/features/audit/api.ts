// The audit log. The banner's acknowledgement of a broken chain is terminal-sync's.
import { command } from '@/lib/api-client';
import type { AuditLogFilter } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const auditApi = {
  getAuditLogs: command('get_audit_logs', ['filter']),
  createAuditLog: command('create_audit_log', ['userId', 'action', 'entityType', 'entityId', 'details']),
  getEntityAuditLogs: command('get_entity_audit_logs', ['entityType', 'entityId', 'limit']),
  verifyIntegrity: command('verify_audit_log_integrity'),
};

export const auditKeys = {
  all: queryKey(QUERY_ROOTS.audit),
  logs: (filter: AuditLogFilter | undefined) => queryKey(QUERY_ROOTS.audit, 'logs', filter ?? 'all'),
  entity: (entityType: string, entityId: string) => queryKey(QUERY_ROOTS.audit, 'entity', entityType, entityId),
};
