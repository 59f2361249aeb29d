// The menu as the screens that sell from it read it: categories, items, a search, an item's
// variants and add-ons, and the keys those reads are cached under. Kept apart from any one
// feature: the till sells from the menu and recalls orders against it, the offer wizard picks
// from it, the menu's management screens change it and mark these keys stale.
import { useQuery } from '@tanstack/react-query';
import { command } from '@/lib/api-client';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const menuReadApi = {
  getCategories: command('get_categories'),
  getMenuItems: command('get_menu_items', ['categoryId', 'parentCategoryId']),
  searchMenuItems: command('search_menu_items', ['query']),
  getItemVariants: command('get_item_variants', ['itemId']),
  getItemAddons: command('get_item_addons', ['itemId']),
};

export const menuQueryKeys = {
  all: queryKey(QUERY_ROOTS.menu),
  categories: queryKey(QUERY_ROOTS.menu, 'categories'),
  items: (categoryId?: string, parentCategoryId?: string) => queryKey(QUERY_ROOTS.menu, 'items', categoryId ?? parentCategoryId ?? 'all'),
  search: (text: string) => queryKey(QUERY_ROOTS.menu, 'search', text),
  allCategories: queryKey(QUERY_ROOTS.menu, 'allCategories'),
  allItems: (categoryId?: string) => queryKey(QUERY_ROOTS.menu, 'allItems', categoryId ?? 'all'),
  allVariants: (itemId: string) => queryKey(QUERY_ROOTS.menu, 'allVariants', itemId),
  allAddons: (itemId: string) => queryKey(QUERY_ROOTS.menu, 'allAddons', itemId),
  variants: (itemId: string) => queryKey(QUERY_ROOTS.menu, 'variants', itemId),
  addons: (itemId: string) => queryKey(QUERY_ROOTS.menu, 'addons', itemId),
};

export function useCategories() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: menuQueryKeys.categories, queryFn: () => menuReadApi.getCategories(), staleTime: 300_000, enabled: Boolean(token) });
}

export function useMenuItems(categoryId?: string, parentCategoryId?: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: menuQueryKeys.items(categoryId, parentCategoryId),
    queryFn: () => menuReadApi.getMenuItems(categoryId, parentCategoryId),
    staleTime: 300_000,
    enabled: Boolean(token),
  });
}

export function useMenuSearch(text: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: menuQueryKeys.search(text),
    queryFn: () => menuReadApi.searchMenuItems(text),
    staleTime: 30_000,
    enabled: Boolean(token) && text.length >= 2,
  });
}
