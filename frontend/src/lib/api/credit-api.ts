import { command, invokeWithToken, withoutUndefined } from '../api-client';
import { newIdempotencyKey } from '../ids';

export const creditApi = {
  getAccountSummary: command('get_credit_account_summary', ['customerId']),
  getTransactions: command('get_credit_transactions', ['customerId', 'startDate', 'endDate', 'limit']),
  checkEligibility: command('check_credit_eligibility', ['customerId', 'amount']),
  recordPayment: command('record_credit_payment', ['input']),
  // Parameters in the order the screens pass them; the manager PIN travels after the notes.
  adjustBalance: <T = unknown>(
    customerId?: unknown,
    amount?: unknown,
    managerPin?: unknown,
    notes?: unknown,
    idempotencyKey?: string | null,
  ) =>
    invokeWithToken<T>(
      'adjust_credit_balance',
      withoutUndefined({ customerId, amount, notes, managerPin, idempotencyKey: idempotencyKey || newIdempotencyKey() }),
    ),
  getStatement: command('get_credit_statement', ['customerId', 'startDate', 'endDate']),
  getOutstandingAccounts: command('get_outstanding_accounts', ['sortBy', 'limit']),
  updateCustomerCreditSettings: command('update_customer_credit_settings', ['customerId', 'creditLimit', 'creditEnabled']),
  getCreditReport: command('get_credit_report', ['startDate', 'endDate']),
  // A void is never replayed on purpose, so every call carries a fresh key.
  voidTransaction: <T = unknown>(transactionId?: unknown, managerPin?: unknown, reason?: unknown, redirectCustomerId?: unknown) =>
    invokeWithToken<T>(
      'void_credit_transaction',
      withoutUndefined({ transactionId, managerPin, reason, redirectCustomerId, idempotencyKey: newIdempotencyKey() }),
    ),
};
