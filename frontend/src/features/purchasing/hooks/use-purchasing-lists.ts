import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { purchaseOrderQueries, supplierQueries } from '../api';

export function useSuppliers(isActive: boolean | undefined, enabled = true) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ ...supplierQueries.list(isActive), enabled: enabled && Boolean(token) });
}

export function usePurchaseOrders(status?: string, supplierId?: string, enabled = true) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ ...purchaseOrderQueries.list(status, supplierId), enabled: enabled && Boolean(token) });
}
