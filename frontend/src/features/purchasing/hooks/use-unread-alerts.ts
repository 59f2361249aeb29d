import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { purchasingQueries, unreadBadge } from '../api';

/** The unread stock alerts as a badge text, asked again every 30 s while `enabled`. */
export function useUnreadAlertBadge(enabled: boolean): string | null {
  const token = useAuthStore((s) => s.token);
  const count = useQuery({ ...purchasingQueries.unreadAlertCount(), enabled: enabled && Boolean(token) });
  return unreadBadge(count.data);
}
