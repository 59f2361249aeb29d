import { command } from '../api-client';

export const paymentApi = {
  createPayment: command('create_payment', ['input']),
  getPayments: command('get_payments', ['orderId']),
  getPaymentSummary: command('get_payment_summary', ['orderId']),
  cancelPayment: command('cancel_payment', ['id', 'reason']),
};
