// Queries and writes of credit accounts, with the refreshes that follow each write.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import type { CreditTransaction } from '@/lib/bindings';
import { newIdempotencyKey } from '@/lib/ids';
import { creditApi, creditKeys } from '../api';

export function useCreditSummary(customerId: string | null) {
  return useQuery({
    queryKey: creditKeys.summary(customerId ?? ''),
    queryFn: () => creditApi.getAccountSummary(customerId ?? ''),
    enabled: Boolean(customerId),
  });
}

export function useCreditTransactions(customerId: string | null) {
  return useQuery({
    queryKey: creditKeys.transactions(customerId ?? ''),
    queryFn: () => creditApi.getTransactions(customerId ?? ''),
    enabled: Boolean(customerId),
  });
}

export function useCreditStatement(customerId: string, start: string, end: string) {
  return useQuery({
    queryKey: creditKeys.statement(customerId, start, end),
    queryFn: () => creditApi.getStatement(customerId, start, end),
    enabled: Boolean(customerId && start && end),
  });
}

export function useOutstandingAccounts(sortBy?: string, limit?: number, enabled = true) {
  return useQuery({
    queryKey: creditKeys.outstanding(sortBy, limit),
    queryFn: () => creditApi.getOutstandingAccounts(sortBy, limit),
    enabled,
  });
}

export interface CreditPayment {
  customerId: string;
  amount: number;
  paymentMethod: string;
  referenceNumber?: string;
}

/** Records a credit payment; every call carries a fresh idempotency key. */
export function useRecordCreditPayment() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (p: CreditPayment) =>
      creditApi.recordPayment({ ...p, idempotencyKey: newIdempotencyKey() }) as Promise<CreditTransaction>,
    onSuccess: (_r, p) => {
      void client.invalidateQueries({ queryKey: creditKeys.summary(p.customerId) });
      void client.invalidateQueries({ queryKey: creditKeys.transactions(p.customerId) });
      void client.invalidateQueries({ queryKey: creditKeys.outstandingAll });
    },
  });
}

export function useVoidCreditTransaction() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (v: { transactionId: string; managerPin: string; reason?: string; redirectCustomerId?: string }) =>
      creditApi.voidTransaction(v.transactionId, v.managerPin, v.reason, v.redirectCustomerId),
    onSuccess: () => client.invalidateQueries({ queryKey: creditKeys.all }),
  });
}

/** A manager-approved correction; every submission carries a fresh idempotency key. */
export function useAdjustCreditBalance() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (a: { customerId: string; amount: number; managerPin: string; notes?: string }) =>
      creditApi.adjustBalance(a.customerId, a.amount, a.managerPin, a.notes, newIdempotencyKey()),
    onSuccess: () => client.invalidateQueries({ queryKey: creditKeys.all }),
  });
}

export function useCreditReport(startDate: string, endDate: string) {
  return useQuery({
    queryKey: [...creditKeys.all, 'report', startDate, endDate],
    queryFn: () => creditApi.getCreditReport(startDate, endDate),
    enabled: Boolean(startDate && endDate),
  });
}
