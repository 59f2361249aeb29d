import { useEffect, useRef } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { purchasingKeys, purchasingQueries, unreadBadge } from '../api';

/**
 * The unread stock alerts as a badge text, asked again every 30 s while `enabled`.
 * Alerts are raised behind the screens' backs (a KOT's deduction, a stock-out on another
 * terminal), so a count that moves is the sign that the alert lists and the purchase orders
 * (an automatic reorder drafts one with its alert) are out of date: both are read again.
 */
export function useUnreadAlertBadge(enabled: boolean): string | null {
  const token = useAuthStore((s) => s.token);
  const queryClient = useQueryClient();
  const count = useQuery({ ...purchasingQueries.unreadAlertCount(), enabled: enabled && Boolean(token) });
  const seen = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (count.data === undefined) return;
    const before = seen.current;
    seen.current = count.data;
    if (before === undefined || before === count.data) return;
    void queryClient.invalidateQueries({ queryKey: purchasingKeys.alertLists });
    void queryClient.invalidateQueries({ queryKey: purchasingKeys.purchaseOrders });
  }, [count.data, queryClient]);
  return unreadBadge(count.data);
}
