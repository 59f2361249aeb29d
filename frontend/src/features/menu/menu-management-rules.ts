// What the menu management screens compute before they show or send anything: the category
// rows and their drag rules, the checks of the category and item forms, the item filter and
// the add-on groups.
import type { Category, CreateCategoryInput, CreateMenuItemInput, ItemAddon, MenuItem } from '@/lib/bindings';

export interface CategoryRowData {
  category: Category;
  isChild: boolean;
  parentName?: string;
}

/** Groups in listing order, each followed by its children by display order. Orphans get no row. */
export function categoryRows(categories: readonly Category[]): CategoryRowData[] {
  const tops = categories.filter((c) => !c.parentId);
  const rows: CategoryRowData[] = [];
  for (const top of tops) {
    rows.push({ category: top, isChild: false });
    const children = categories.filter((c) => c.parentId === top.id).sort((a, b) => a.displayOrder - b.displayOrder);
    for (const child of children) rows.push({ category: child, isChild: true, parentName: top.name });
  }
  return rows;
}

export function searchCategoryRows(rows: readonly CategoryRowData[], text: string): CategoryRowData[] {
  const q = text.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.category.name.toLowerCase().includes(q) || (r.category.shortName ?? '').toLowerCase().includes(q));
}

export function childrenOf(categories: readonly Category[], id: string): Category[] {
  return categories.filter((c) => c.parentId === id);
}

/** Candidate parents: active categories; when editing, not the category itself nor its children. */
export function candidateParents(categories: readonly Category[], editing?: Category): Category[] {
  return categories
    .filter((c) => c.isActive && (!editing || (c.id !== editing.id && c.parentId !== editing.id)))
    .sort((a, b) => a.name.localeCompare(b.name));
}

export const TOP_LEVEL = '__top_level__';

export type DropOutcome = { kind: 'none' } | { kind: 'refuse'; message: string } | { kind: 'move'; parentId: string; message: string };

/** What dropping `draggedId` on `targetId` (a category id or TOP_LEVEL) does. */
export function dropOutcome(categories: readonly Category[], draggedId: string, targetId: string | null, searching: boolean): DropOutcome {
  if (searching || !targetId || targetId === draggedId) return { kind: 'none' };
  const dragged = categories.find((c) => c.id === draggedId);
  if (!dragged) return { kind: 'none' };
  if (targetId === TOP_LEVEL) {
    if (!dragged.parentId) return { kind: 'none' };
    return { kind: 'move', parentId: '', message: `Moved "${dragged.name}" to top level` };
  }
  const target = categories.find((c) => c.id === targetId);
  if (!target || target.parentId) return { kind: 'none' };
  if (childrenOf(categories, dragged.id).length > 0) return { kind: 'refuse', message: 'Cannot nest a category that has subcategories' };
  if (dragged.parentId === target.id) return { kind: 'none' };
  return { kind: 'move', parentId: target.id, message: `Moved "${dragged.name}" under "${target.name}"` };
}

export interface CategoryForm {
  name: string;
  shortName: string;
  taxRate: string;
  parentId: string;
  isActive: boolean;
  isAlcohol: boolean;
}

export const EMPTY_CATEGORY_FORM: CategoryForm = { name: '', shortName: '', taxRate: '', parentId: '', isActive: true, isAlcohol: false };

/** The input the form sends, or the text of its error line. Edit sends an empty parent id for top level. */
export function categoryInput(f: CategoryForm, editing: boolean): { input: CreateCategoryInput } | { error: string } {
  const name = f.name.trim();
  if (!name) return { error: 'Category name is required' };
  let taxRate: number | undefined;
  if (f.taxRate.trim() !== '') {
    taxRate = Number(f.taxRate);
    if (!Number.isFinite(taxRate) || taxRate < 0 || taxRate > 100) return { error: 'Tax rate must be between 0 and 100' };
  }
  const input: CreateCategoryInput = { name, isActive: f.isActive, isAlcohol: f.isAlcohol };
  const shortName = f.shortName.trim();
  if (shortName) input.shortName = shortName;
  if (taxRate !== undefined) input.taxRate = taxRate;
  if (f.parentId) input.parentId = f.parentId;
  else if (editing) input.parentId = '';
  return { input };
}

export const ALLERGENS = [
  ['containsNuts', 'Nuts', '🥜'],
  ['containsGluten', 'Gluten', '🌾'],
  ['containsDairy', 'Dairy', '🥛'],
  ['containsShellfish', 'Shellfish', '🦐'],
  ['containsEggs', 'Eggs', '🥚'],
  ['containsSoy', 'Soy', '🫘'],
  ['containsSesame', 'Sesame', '🌱'],
  ['isVegan', 'Vegan', '🌿'],
] as const;
export type AllergenKey = (typeof ALLERGENS)[number][0];

export interface ItemForm {
  groupId: string;
  categoryId: string;
  name: string;
  shortName: string;
  description: string;
  price: string;
  taxRate: string;
  hsnCode: string;
  isVeg: boolean;
  isAvailable: boolean;
  station: string;
  preparationTime: string;
  imagePath: string;
  flags: Record<AllergenKey, boolean>;
}

export function emptyItemForm(): ItemForm {
  return {
    groupId: '',
    categoryId: '',
    name: '',
    shortName: '',
    description: '',
    price: '',
    taxRate: '5',
    hsnCode: '',
    isVeg: true,
    isAvailable: true,
    station: 'kitchen',
    preparationTime: '',
    imagePath: '',
    flags: Object.fromEntries(ALLERGENS.map(([k]) => [k, false])) as Record<AllergenKey, boolean>,
  };
}

/** The active subcategories of a group. */
export function activeChildren(categories: readonly Category[], groupId: string): Category[] {
  return categories.filter((c) => c.parentId === groupId && c.isActive);
}

/** Group and category of the form when it opens on `categoryId` (a subcategory, or a group without any). */
export function placeCategory(categories: readonly Category[], categoryId: string | undefined): { groupId: string; categoryId: string } {
  const c = categories.find((x) => x.id === categoryId);
  if (!c) return { groupId: '', categoryId: '' };
  if (c.parentId) return { groupId: c.parentId, categoryId: c.id };
  return { groupId: c.id, categoryId: activeChildren(categories, c.id).length === 0 ? c.id : '' };
}

/** The item input the form sends, or the text of its error line. */
export function itemInput(f: ItemForm, creating: boolean): { input: CreateMenuItemInput & { isAvailable?: boolean } } | { error: string } {
  if (creating && !f.categoryId) return { error: 'Please select a category' };
  const name = f.name.trim();
  if (!name) return { error: 'Item name is required' };
  const price = f.price.trim() === '' ? NaN : Number(f.price);
  if (!Number.isFinite(price) || price < 0) return { error: 'Please enter a valid price' };
  const taxRate = f.taxRate.trim() === '' ? NaN : Number(f.taxRate);
  if (!Number.isFinite(taxRate) || taxRate < 0 || taxRate > 100) return { error: 'Tax rate must be between 0 and 100' };
  const input: CreateMenuItemInput & { isAvailable?: boolean } = { categoryId: f.categoryId, name, price, taxRate, isVeg: f.isVeg, station: f.station, ...f.flags };
  if (!creating) input.isAvailable = f.isAvailable;
  const optional = { shortName: f.shortName, description: f.description, hsnCode: f.hsnCode, imagePath: f.imagePath } as const;
  for (const [key, value] of Object.entries(optional)) {
    const v = value.trim();
    if (v) (input as unknown as Record<string, string>)[key] = v;
  }
  if (f.preparationTime.trim() !== '') {
    const minutes = Math.trunc(Number(f.preparationTime));
    if (Number.isFinite(minutes)) input.preparationTime = minutes;
  }
  return { input };
}

/** The form of an existing item: its group is its category's parent, or the category itself. */
export function itemForm(item: MenuItem, categories: readonly Category[]): ItemForm {
  const category = categories.find((c) => c.id === item.categoryId);
  return {
    groupId: category?.parentId ?? item.categoryId,
    categoryId: item.categoryId,
    name: item.name,
    shortName: item.shortName ?? '',
    description: item.description ?? '',
    price: String(item.price),
    taxRate: String(item.taxRate),
    hsnCode: item.hsnCode ?? '',
    isVeg: item.isVeg,
    isAvailable: item.isAvailable,
    station: item.station,
    preparationTime: item.preparationTime === null ? '' : String(item.preparationTime),
    imagePath: item.imagePath ?? '',
    flags: Object.fromEntries(ALLERGENS.map(([k]) => [k, Boolean(item[k])])) as Record<AllergenKey, boolean>,
  };
}

/** The items the tab lists: those of a group keep only the group's own and its active subcategories'. */
export function filterItems(items: readonly MenuItem[], categories: readonly Category[], groupId: string, subcategoryId: string, search: string): MenuItem[] {
  let list = [...items];
  if (groupId && !subcategoryId) {
    const ids = new Set([groupId, ...activeChildren(categories, groupId).map((c) => c.id)]);
    list = list.filter((i) => ids.has(i.categoryId));
  }
  const q = search.trim().toLowerCase();
  if (q) list = list.filter((i) => i.name.toLowerCase().includes(q) || (i.shortName ?? '').toLowerCase().includes(q));
  return list;
}

/** Add-ons under their group's name ("Other" without one), groups in order of first appearance. */
export function addonGroups(addons: readonly ItemAddon[]): { name: string; addons: ItemAddon[] }[] {
  const groups = new Map<string, ItemAddon[]>();
  for (const a of addons) {
    const name = a.addonGroup?.trim() || 'Other';
    groups.set(name, [...(groups.get(name) ?? []), a]);
  }
  return [...groups].map(([name, list]) => ({ name, addons: list }));
}

/** A decimal typed into a field, 0 when empty or not a number. */
export const decimalOrZero = (text: string) => (Number.isFinite(Number.parseFloat(text)) ? Number.parseFloat(text) : 0);
/** A whole number typed into a field, `fallback` when empty or not a number. */
export const wholeOr = (text: string, fallback: number) => (Number.isFinite(Number.parseInt(text, 10)) ? Number.parseInt(text, 10) : fallback);

/**
 * The drink recipes a liquor item still lacks: with active variants, the names of those without
 * a recipe of their own; without, whether the item's own recipe (no variant) is missing.
 */
export function missingDrinkRecipes(activeVariants: readonly { id: string; name: string }[], recipes: readonly { variantId: string | null }[]): { complete: boolean; variantNames: string[] } {
  if (activeVariants.length > 0) {
    const variantNames = activeVariants.filter((v) => !recipes.some((r) => r.variantId === v.id)).map((v) => v.name);
    return { complete: variantNames.length === 0, variantNames };
  }
  return { complete: recipes.some((r) => !r.variantId), variantNames: [] };
}

/** Why a liquor item cannot be saved without its recipes, or null when they are complete. */
export function drinkRecipeRefusal(missing: { complete: boolean; variantNames: string[] }): string | null {
  if (missing.complete) return null;
  return missing.variantNames.length > 0
    ? `Drink recipe required for liquor items. Missing recipe for: ${missing.variantNames.join(', ')}. Go to the Recipe tab to configure.`
    : 'Drink recipe required for liquor items. Go to the Recipe tab to configure one before saving.';
}
