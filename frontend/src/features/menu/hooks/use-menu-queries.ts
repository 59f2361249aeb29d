import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { menuApi } from '../api';

export const menuQueryKeys = {
  all: queryKey(QUERY_ROOTS.menu),
  categories: queryKey(QUERY_ROOTS.menu, 'categories'),
  items: (categoryId?: string, parentCategoryId?: string) => queryKey(QUERY_ROOTS.menu, 'items', categoryId ?? parentCategoryId ?? 'all'),
  search: (text: string) => queryKey(QUERY_ROOTS.menu, 'search', text),
};

export function useCategories() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: menuQueryKeys.categories, queryFn: () => menuApi.getCategories(), staleTime: 300_000, enabled: Boolean(token) });
}

export function useMenuItems(categoryId?: string, parentCategoryId?: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: menuQueryKeys.items(categoryId, parentCategoryId),
    queryFn: () => menuApi.getMenuItems(categoryId, parentCategoryId),
    staleTime: 300_000,
    enabled: Boolean(token),
  });
}

export function useMenuSearch(text: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: menuQueryKeys.search(text),
    queryFn: () => menuApi.searchMenuItems(text),
    staleTime: 30_000,
    enabled: Boolean(token) && text.length >= 2,
  });
}
