// Tables, reservations and the wait-list. No screen calls them yet.
import { command, invokeWithToken, withoutUndefined, type CallArgs } from '@/lib/api-client';

export const tableApi = {
  getTables: command('get_tables', ['section', 'status']),
  getTable: command('get_table', ['id']),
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
  getTableOperationsAudit: (filter: CallArgs<'get_table_operations_audit'> = {}) =>
    invokeWithToken('get_table_operations_audit', withoutUndefined(filter)),
};

type SeatArgs = CallArgs<'seat_reservation'>;

export const reservationApi = {
  createReservation: command('create_reservation', ['input']),
  getReservations: command('get_reservations', ['date', 'status']),
  getReservation: command('get_reservation', ['id']),
  updateReservation: command('update_reservation', ['id', 'input']),
  updateReservationStatus: command('update_reservation_status', ['id', 'input']),
  cancelReservation: command('cancel_reservation', ['id', 'reason']),
  getUpcomingReservations: command('get_upcoming_reservations'),
  // A reservation seated without details still sends an (empty) input record.
  seatReservation: (id: SeatArgs['id'], input?: SeatArgs['input'] | null) =>
    invokeWithToken('seat_reservation', withoutUndefined({ id, input: input ?? {} })),
  autoExpireReservations: command('auto_expire_reservations'),
};

export const waitlistApi = {
  addToWaitlist: command('add_to_waitlist', ['input']),
  getWaitlist: command('get_waitlist', ['status']),
  getWaitlistPosition: command('get_waitlist_position', ['id']),
  seatFromWaitlist: command('seat_from_waitlist', ['id', 'tableId']),
  cancelWaitlistEntry: command('cancel_waitlist_entry', ['id']),
  updateWaitlistEntry: command('update_waitlist_entry', ['id', 'input']),
  expireOldWaitlistEntries: command('expire_old_waitlist_entries'),
  getWaitlistEstimate: command('get_waitlist_estimate', ['partySize']),
};
