// Payments and shifts.
import { command } from '@/lib/api-client';

export const paymentApi = {
  createPayment: command('create_payment', ['input']),
  getPayments: command('get_payments', ['orderId']),
  getPaymentSummary: command('get_payment_summary', ['orderId']),
  cancelPayment: command('cancel_payment', ['id', 'reason']),
};

export const shiftApi = {
  openShift: command('open_shift', ['input']),
  closeShift: command('close_shift', ['shiftId', 'input']),
  getCurrentShift: command('get_current_shift'),
  getShiftSummary: command('get_shift_summary', ['shiftId']),
};
