import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const terminalSyncApi = {
  getTerminalConfig: command('get_terminal_config'),
  updateTerminalConfig: command('update_terminal_config', ['config']),
  getSyncState: command('get_sync_state'),
  getSyncStatus: command('get_sync_status'),
  getConnectedClientCount: command('get_connected_client_count'),
  getClientConnectionState: command('get_client_connection_state'),
  isClientConnected: command('is_client_connected'),
  startSync: command('start_sync'),
  stopSync: command('stop_sync'),
  getDiscoveredServices: command('get_discovered_services'),
  findPrimaryServer: command('find_primary_server'),
  isPrimary: command('is_primary'),
  getAllTableLocks: command('get_all_table_locks'),
  // A one-time code that lets one terminal join while wrong PINs hold joining back.
  issueJoinCode: command('issue_join_code'),
  // The installation's sync token taken again from the primary, which refuses the one held here.
  rejoinPrimary: command('rejoin_primary', ['managerPin']),
  // On the primary: each joined terminal's own credential, and its end (the terminal must join again).
  getTerminalCredentials: command('get_terminal_credentials'),
  retireTerminalCredential: command('retire_terminal_credential', ['terminalId']),
  // The terminals that still sync with the installation's shared token, and its end for all of them.
  getSharedTokenTerminals: command('get_shared_token_terminals'),
  retireSharedSyncToken: command('retire_shared_sync_token'),
};

// The link to the cloud dashboard and the pushes to it (the Cloud Sync panel).
export const cloudSyncApi = {
  getCloudSyncConfig: command('get_cloud_sync_config'),
  saveCloudSyncConfig: command('save_cloud_sync_config', ['url', 'apiKey']),
  testCloudConnection: command('test_cloud_connection'),
  triggerCloudSync: command('trigger_cloud_sync'),
  triggerCloudBackfill: command('trigger_cloud_backfill'),
};

// The one audit command this terminal's screens call: the banner's acknowledgement of a
// broken chain, which comes with the sync events.
export const auditIntegrityApi = {
  acknowledgeAuditIntegrityFailure: command('acknowledge_audit_integrity_failure', ['managerPin', 'failureReason', 'failureId']),
};

export const syncKeys = {
  all: queryKey(QUERY_ROOTS.sync),
  state: queryKey(QUERY_ROOTS.sync, 'state'),
  config: queryKey(QUERY_ROOTS.sync, 'config'),
  locks: queryKey(QUERY_ROOTS.sync, 'locks'),
  isPrimary: queryKey(QUERY_ROOTS.sync, 'isPrimary'),
  credentials: queryKey(QUERY_ROOTS.sync, 'credentials'),
  // Under the credentials' key: whatever changes one reads the other again.
  sharedToken: queryKey(QUERY_ROOTS.sync, 'credentials', 'shared-token'),
  cloud: queryKey(QUERY_ROOTS.sync, 'cloud'),
};
