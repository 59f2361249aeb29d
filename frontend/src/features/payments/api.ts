// Shifts.
import { command } from '@/lib/api-client';

export const shiftApi = {
  openShift: command('open_shift', ['input']),
  closeShift: command('close_shift', ['shiftId', 'input']),
  getCurrentShift: command('get_current_shift'),
  getShiftSummary: command('get_shift_summary', ['shiftId']),
};
