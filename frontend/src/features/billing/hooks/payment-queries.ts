import { useQuery } from '@tanstack/react-query';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { paymentApi } from '../api';

export const paymentKeys = {
  all: queryKey(QUERY_ROOTS.payments),
  order: (orderId: string) => queryKey(QUERY_ROOTS.payments, 'order', orderId),
  summary: (orderId: string) => queryKey(QUERY_ROOTS.payments, 'summary', orderId),
};

/** What the order owes and has paid; a new payment here or on another terminal refreshes it. */
export function usePaymentSummary(orderId: string | undefined) {
  return useQuery({
    queryKey: paymentKeys.summary(orderId ?? ''),
    queryFn: () => paymentApi.getPaymentSummary(orderId as string),
    staleTime: 10_000,
    enabled: Boolean(orderId),
  });
}

/**
 * The orders paid beyond their bill (two tills took the same bill while apart). Under the
 * orders' root, so that the rows of an order arriving from another terminal refresh it; and
 * asked again now and then, since a browser hears no events from the host.
 */
export const overpaidOrdersKey = queryKey(QUERY_ROOTS.orders, 'overpaid');
export function useOverpaidOrders() {
  return useQuery({
    queryKey: overpaidOrdersKey,
    queryFn: () => paymentApi.getOverpaidOrders(),
    refetchInterval: 15_000,
  });
}

export function useOrderPayments(orderId: string | undefined, staleTime = 10_000) {
  return useQuery({
    queryKey: paymentKeys.order(orderId ?? ''),
    queryFn: () => paymentApi.getPayments(orderId as string),
    staleTime,
    enabled: Boolean(orderId),
  });
}
