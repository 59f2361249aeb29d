// Customers, loyalty and credit accounts: the only path of their screens to the back end.
import { queryKey, QUERY_ROOTS } from '@/lib/query-keys';
import { command, invokeWithToken, withoutUndefined, type CallArgs } from '@/lib/api-client';
import { newIdempotencyKey } from '@/lib/ids';

export const customerApi = {
  createCustomer: command('create_customer', ['input']),
  updateCustomer: command('update_customer', ['id', 'input']),
  getCustomer: command('get_customer', ['id']),
  getCustomerByPhone: command('get_customer_by_phone', ['phone']),
  searchCustomers: command('search_customers', ['query']),
  listCustomers: command('list_customers', ['filter']),
  listCustomersPaginated: command('list_customers_paginated', ['input']),
  getCustomerOrders: command('get_customer_orders', ['customerId', 'limit']),
  deleteCustomer: command('delete_customer', ['id']),
  linkCustomerHistory: command('link_customer_history', ['customerId']),
};

type Adjust = CallArgs<'adjust_credit_balance'>;
type Void = CallArgs<'void_credit_transaction'>;

export const creditApi = {
  getAccountSummary: command('get_credit_account_summary', ['customerId']),
  getTransactions: command('get_credit_transactions', ['customerId', 'startDate', 'endDate', 'limit']),
  recordPayment: command('record_credit_payment', ['input']),
  // Parameters in the order the screens pass them; the manager PIN travels after the notes.
  adjustBalance: (
    customerId: Adjust['customerId'],
    amount: Adjust['amount'],
    managerPin: Adjust['managerPin'],
    notes: Adjust['notes'],
    idempotencyKey?: string | null,
  ) =>
    invokeWithToken(
      'adjust_credit_balance',
      withoutUndefined({ customerId, amount, notes, managerPin, idempotencyKey: idempotencyKey || newIdempotencyKey() }),
    ),
  getStatement: command('get_credit_statement', ['customerId', 'startDate', 'endDate']),
  getOutstandingAccounts: command('get_outstanding_accounts', ['sortBy', 'limit']),
  // Without `creditLimit` and with `useDefaultLimit` the customer goes back to the default limit.
  updateCustomerCreditSettings: command('update_customer_credit_settings', ['customerId', 'creditLimit', 'creditEnabled', 'useDefaultLimit']),
  getCreditReport: command('get_credit_report', ['startDate', 'endDate']),
  // A void is never replayed on purpose, so every call carries a fresh key.
  voidTransaction: (
    transactionId: Void['transactionId'],
    managerPin: Void['managerPin'],
    reason: Void['reason'],
    redirectCustomerId?: Void['redirectCustomerId'],
  ) =>
    invokeWithToken(
      'void_credit_transaction',
      withoutUndefined({ transactionId, managerPin, reason, redirectCustomerId, idempotencyKey: newIdempotencyKey() }),
    ),
};

export const customerKeys = {
  all: [QUERY_ROOTS.customers] as const,
  page: (input: object) => queryKey(QUERY_ROOTS.customers, 'page', input),
  search: (query: string) => queryKey(QUERY_ROOTS.customers, 'search', query),
  one: (id: string) => queryKey(QUERY_ROOTS.customers, 'one', id),
  byPhone: (phone: string) => queryKey(QUERY_ROOTS.customers, 'phone', phone),
  orders: (id: string) => queryKey(QUERY_ROOTS.customers, 'orders', id),
};

export const creditKeys = {
  all: [QUERY_ROOTS.credit] as const,
  summary: (customerId: string) => queryKey(QUERY_ROOTS.credit, 'summary', customerId),
  transactions: (customerId: string) => queryKey(QUERY_ROOTS.credit, 'transactions', customerId),
  statement: (customerId: string, start: string, end: string) => queryKey(QUERY_ROOTS.credit, 'statement', customerId, start, end),
  outstanding: (sortBy?: string, limit?: number) => queryKey(QUERY_ROOTS.credit, 'outstanding', sortBy ?? null, limit ?? null),
  outstandingAll: queryKey(QUERY_ROOTS.credit, 'outstanding'),
};
