import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { menuQueryKeys } from '@/lib/menu';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import type {
  CreateAddonInput,
  CreateCategoryInput,
  CreateMenuItemInput,
  CreateVariantInput,
  UpdateAddonInput,
  UpdateCategoryInput,
  UpdateMenuItemInput,
  UpdateVariantInput,
} from '@/lib/bindings';
import { menuApi } from '../api';

export function useAllCategories() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: menuQueryKeys.allCategories, queryFn: () => menuApi.getAllCategories(), staleTime: 300_000, enabled: Boolean(token) });
}

export function useAllMenuItems(categoryId?: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: menuQueryKeys.allItems(categoryId), queryFn: () => menuApi.getAllMenuItems(categoryId), staleTime: 300_000, enabled: Boolean(token) });
}

export function useAllItemVariants(itemId: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: menuQueryKeys.allVariants(itemId), queryFn: () => menuApi.getAllItemVariants(itemId), staleTime: 300_000, enabled: Boolean(token) && Boolean(itemId) });
}

export function useAllItemAddons(itemId: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: menuQueryKeys.allAddons(itemId), queryFn: () => menuApi.getAllItemAddons(itemId), staleTime: 300_000, enabled: Boolean(token) && Boolean(itemId) });
}

function useMenuMutation<V, R>(call: (v: V) => Promise<R>, stale: (v: V, r: R) => readonly (readonly unknown[])[]) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: call,
    onSuccess: (r, v) => Promise.all(stale(v, r).map((queryKey) => queryClient.invalidateQueries({ queryKey }))),
  });
}

const categoryLists = () => [menuQueryKeys.categories, menuQueryKeys.allCategories];
export const useCreateCategory = () => useMenuMutation((input: CreateCategoryInput) => menuApi.createCategory(input), categoryLists);
export const useUpdateCategory = () => useMenuMutation(({ id, input }: { id: string; input: UpdateCategoryInput }) => menuApi.updateCategory(id, input), categoryLists);
export const useDeleteCategory = () => useMenuMutation((id: string) => menuApi.deleteCategory(id), categoryLists);

// An item change can move it between categories and lists: every menu list reloads.
const everything = () => [menuQueryKeys.all];
export const useCreateMenuItem = () => useMenuMutation((input: CreateMenuItemInput) => menuApi.createMenuItem(input), everything);
export const useUpdateMenuItem = () => useMenuMutation(({ id, input }: { id: string; input: UpdateMenuItemInput }) => menuApi.updateMenuItem(id, input), everything);
export const useDeleteMenuItem = () => useMenuMutation((id: string) => menuApi.deleteMenuItem(id), everything);
export const useToggleItemAvailability = () => useMenuMutation((id: string) => menuApi.toggleItemAvailability(id), everything);

const optionLists = (itemId: string) => [
  menuQueryKeys.variants(itemId),
  menuQueryKeys.allVariants(itemId),
  menuQueryKeys.addons(itemId),
  menuQueryKeys.allAddons(itemId),
  queryKey(QUERY_ROOTS.menu, 'allVariants'),
  queryKey(QUERY_ROOTS.menu, 'allAddons'),
];
export const useCreateVariant = () => useMenuMutation((input: CreateVariantInput) => menuApi.createVariant(input), (v) => optionLists(v.itemId));
export const useUpdateVariant = () =>
  useMenuMutation(({ id, input }: { id: string; itemId: string; input: UpdateVariantInput }) => menuApi.updateVariant(id, input), (v) => optionLists(v.itemId));
export const useDeleteVariant = () => useMenuMutation(({ id }: { id: string; itemId: string }) => menuApi.deleteVariant(id), (v) => optionLists(v.itemId));
export const useToggleVariant = () => useMenuMutation(({ id }: { id: string; itemId: string }) => menuApi.toggleVariantAvailability(id), (v) => optionLists(v.itemId));
export const useCreateAddon = () => useMenuMutation((input: CreateAddonInput) => menuApi.createAddon(input), (v) => optionLists(v.itemId));
export const useUpdateAddon = () =>
  useMenuMutation(({ id, input }: { id: string; itemId: string; input: UpdateAddonInput }) => menuApi.updateAddon(id, input), (v) => optionLists(v.itemId));
export const useDeleteAddon = () => useMenuMutation(({ id }: { id: string; itemId: string }) => menuApi.deleteAddon(id), (v) => optionLists(v.itemId));
export const useToggleAddon = () => useMenuMutation(({ id }: { id: string; itemId: string }) => menuApi.toggleAddonAvailability(id), (v) => optionLists(v.itemId));
