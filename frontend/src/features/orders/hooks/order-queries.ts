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
};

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
