// The audit log. The banner's acknowledgement of a broken chain is terminal-sync's.
import { command } from '@/lib/api-client';

export const auditApi = {
  getAuditLogs: command('get_audit_logs', ['filter']),
  createAuditLog: command('create_audit_log', ['userId', 'action', 'entityType', 'entityId', 'details']),
  getEntityAuditLogs: command('get_entity_audit_logs', ['entityType', 'entityId', 'limit']),
  verifyIntegrity: command('verify_audit_log_integrity'),
};
