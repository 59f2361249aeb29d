import { command, invokeWithToken, withoutUndefined } from '../api-client';

export const reservationApi = {
  createReservation: command('create_reservation', ['input']),
  getReservations: command('get_reservations', ['date', 'status']),
  getReservation: command('get_reservation', ['id']),
  updateReservation: command('update_reservation', ['id', 'input']),
  updateReservationStatus: command('update_reservation_status', ['id', 'input']),
  cancelReservation: command('cancel_reservation', ['id', 'reason']),
  getUpcomingReservations: command('get_upcoming_reservations'),
  // A reservation seated without details still sends an (empty) input record.
  seatReservation: <T = unknown>(id?: unknown, input?: unknown) =>
    invokeWithToken<T>('seat_reservation', withoutUndefined({ id, input: input ?? {} })),
  autoExpireReservations: command('auto_expire_reservations'),
};
