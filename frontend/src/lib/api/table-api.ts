import { command, invokeWithToken, withoutUndefined } from '../api-client';

export const tableApi = {
  getTables: command('get_tables', ['section', 'status']),
  getTable: command('get_table', ['id']),
  getTableByNumber: command('get_table_by_number', ['tableNumber']),
  updateTableStatus: command('update_table_status', ['id', 'input']),
  createTable: command('create_table', ['tableNumber', 'section', 'capacity']),
  deleteTable: command('delete_table', ['id']),
  transferTable: command('transfer_table', ['fromTableId', 'toTableId']),
  getSections: command('get_sections'),
  updateTable: command('update_table', ['id', 'input']),
  updateTableNotes: command('update_table_notes', ['id', 'notes']),
  updateCovers: command('update_covers', ['id', 'covers']),
  mergeTables: command('merge_tables', ['input']),
  splitTable: command('split_table', ['input']),
  // The filter's own keys stand at the top level beside `token`.
  getTableOperationsAudit: <T = unknown>(filter: Record<string, unknown> = {}) =>
    invokeWithToken<T>('get_table_operations_audit', withoutUndefined(filter)),
};
