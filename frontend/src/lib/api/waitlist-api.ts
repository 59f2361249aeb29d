import { command } from '../api-client';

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
