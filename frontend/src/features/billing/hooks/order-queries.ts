import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { orderApi } from '../api';

export const orderKeys = {
  all: queryKey(QUERY_ROOTS.orders),
  held: queryKey(QUERY_ROOTS.orders, 'held'),
  needsRepayment: queryKey(QUERY_ROOTS.orders, 'needs-repayment'),
  pendingCod: queryKey(QUERY_ROOTS.orders, 'pending-cod'),
  readyForPickup: queryKey(QUERY_ROOTS.orders, 'ready-for-pickup'),
  detail: (id: string) => queryKey(QUERY_ROOTS.orders, 'detail', id),
  items: (id: string) => queryKey(QUERY_ROOTS.orders, 'items', id),
  /** The order and its lines read as one (stored-order.ts), as the cart shows them. */
  bill: (id: string) => queryKey(QUERY_ROOTS.orders, 'bill', id),
};

/** The stored order, as the back end last answered for it. */
export function useOrder(orderId: string | undefined) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: orderKeys.detail(orderId ?? ''), queryFn: () => orderApi.getOrder(orderId!), enabled: Boolean(token) && Boolean(orderId) });
}

/** The stored order's lines. */
export function useOrderLines(orderId: string | undefined) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: orderKeys.items(orderId ?? ''), queryFn: () => orderApi.getOrderItems(orderId!), enabled: Boolean(token) && Boolean(orderId) });
}

export function useHeldOrders() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: orderKeys.held, queryFn: () => orderApi.listOrders('held', 50), staleTime: 30_000, refetchOnWindowFocus: true, enabled: Boolean(token) });
}

export function useNeedsRepaymentOrders() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: orderKeys.needsRepayment, queryFn: () => orderApi.listNeedsRepaymentOrders(), staleTime: 10_000, refetchOnWindowFocus: true, enabled: Boolean(token) });
}

export function usePendingCodOrders() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: orderKeys.pendingCod, queryFn: () => orderApi.listPendingCodOrders(), staleTime: 5_000, refetchOnWindowFocus: true, enabled: Boolean(token) });
}

export function useReadyForPickupOrders() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: orderKeys.readyForPickup, queryFn: () => orderApi.listReadyForPickupOrders(), staleTime: 5_000, refetchOnWindowFocus: true, enabled: Boolean(token) });
}
