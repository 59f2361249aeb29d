import { describe, expect, it } from 'vitest';
import {
  addonGroups,
  candidateParents,
  categoryInput,
  categoryRows,
  drinkRecipeRefusal,
  dropOutcome,
  EMPTY_CATEGORY_FORM,
  emptyItemForm,
  filterItems,
  itemInput,
  missingDrinkRecipes,
  placeCategory,
  searchCategoryRows,
  TOP_LEVEL,
} from '@/features/menu/menu-management-rules';
import type { Category, ItemAddon, MenuItem } from '@/lib/bindings';

const cat = (id: string, name: string, extra: Partial<Category> = {}): Category => ({
  id,
  name,
  shortName: null,
  parentId: null,
  displayOrder: 0,
  isActive: true,
  taxRate: null,
  isAlcohol: false,
  createdAt: '',
  updatedAt: '',
  ...extra,
});

// Two groups, one with children listed out of display order, an inactive child and an orphan.
const MENU = [
  cat('food', 'Food'),
  cat('drinks', 'Drinks'),
  cat('mains', 'Mains', { parentId: 'food', displayOrder: 2 }),
  cat('starters', 'Starters', { parentId: 'food', displayOrder: 1, shortName: 'STR' }),
  cat('old', 'Old Specials', { parentId: 'food', displayOrder: 3, isActive: false }),
  cat('lost', 'Lost', { parentId: 'gone' }),
];

describe('category rows', () => {
  it('lists each group followed by its children by display order, and drops orphans', () => {
    expect(categoryRows(MENU).map((r) => [r.category.name, r.isChild, r.parentName])).toEqual([
      ['Food', false, undefined],
      ['Starters', true, 'Food'],
      ['Mains', true, 'Food'],
      ['Old Specials', true, 'Food'],
      ['Drinks', false, undefined],
    ]);
  });

  it.each([
    ['a child matches by its short name, without its group', 'str', ['Starters']],
    ['the text is trimmed and case is ignored', '  FOOD ', ['Food']],
    ['no match leaves nothing', 'pizza', []],
  ])('search: %s', (_n, text, names) => {
    expect(searchCategoryRows(categoryRows(MENU), text).map((r) => r.category.name)).toEqual(names);
  });

  it('offers as parents only active categories, never the edited one or its own children', () => {
    expect(candidateParents(MENU).map((c) => c.id)).toEqual(['drinks', 'food', 'lost', 'mains', 'starters']);
    expect(candidateParents(MENU, MENU[0]).map((c) => c.id)).toEqual(['drinks', 'lost']);
  });
});

describe('dropping a dragged category', () => {
  it.each([
    ['a top-level category onto another group becomes its child', 'drinks', 'food', false, { kind: 'move', parentId: 'food', message: 'Moved "Drinks" under "Food"' }],
    ['a child onto another group moves there', 'mains', 'drinks', false, { kind: 'move', parentId: 'drinks', message: 'Moved "Mains" under "Drinks"' }],
    ['a child onto the top-level zone leaves its group', 'mains', TOP_LEVEL, false, { kind: 'move', parentId: '', message: 'Moved "Mains" to top level' }],
    ['a group with children is refused', 'food', 'drinks', false, { kind: 'refuse', message: 'Cannot nest a category that has subcategories' }],
    ['a child onto its own group does nothing', 'mains', 'food', false, { kind: 'none' }],
    ['a top-level category onto the top-level zone does nothing', 'drinks', TOP_LEVEL, false, { kind: 'none' }],
    ['onto a subcategory does nothing', 'drinks', 'mains', false, { kind: 'none' }],
    ['onto itself does nothing', 'drinks', 'drinks', false, { kind: 'none' }],
    ['while searching nothing moves', 'drinks', 'food', true, { kind: 'none' }],
    ['a category no longer listed does nothing', 'deleted', 'food', false, { kind: 'none' }],
  ] as const)('%s', (_n, dragged, target, searching, outcome) => {
    expect(dropOutcome(MENU, dragged, target, searching)).toEqual(outcome);
  });
});

describe('the category form', () => {
  const form = (patch: Partial<typeof EMPTY_CATEGORY_FORM>) => ({ ...EMPTY_CATEGORY_FORM, ...patch });
  it.each([
    ['a name of spaces', form({ name: '   ' }), false, { error: 'Category name is required' }],
    ['a rate above 100', form({ name: 'Bar', taxRate: '100.5' }), false, { error: 'Tax rate must be between 0 and 100' }],
    ['a negative rate', form({ name: 'Bar', taxRate: '-1' }), false, { error: 'Tax rate must be between 0 and 100' }],
    [
      'create leaves out empty texts and the top level',
      form({ name: ' Bar ', shortName: '  ' }),
      false,
      { input: { name: 'Bar', isActive: true, isAlcohol: false } },
    ],
    [
      'a rate typed before switching alcohol on is still sent',
      form({ name: 'Bar', taxRate: '18', isAlcohol: true }),
      false,
      { input: { name: 'Bar', isActive: true, isAlcohol: true, taxRate: 18 } },
    ],
    ['edit sends an empty parent for the top level', form({ name: 'Mains' }), true, { input: { name: 'Mains', isActive: true, isAlcohol: false, parentId: '' } }],
    ['a chosen parent is sent', form({ name: 'Mains', parentId: 'food' }), false, { input: { name: 'Mains', isActive: true, isAlcohol: false, parentId: 'food' } }],
  ])('%s', (_n, f, editing, expected) => {
    expect(categoryInput(f, editing)).toEqual(expected);
  });
});

const item = (id: string, categoryId: string, name: string, shortName: string | null = null) => ({ id, categoryId, name, shortName }) as MenuItem;

describe('the item list and form', () => {
  const items = [item('1', 'starters', 'Paneer Tikka', 'PT'), item('2', 'mains', 'Dal Makhani'), item('3', 'old', 'Old Curry'), item('4', 'drinks', 'Lassi')];

  it.each([
    ['all items without a group', '', '', '', ['1', '2', '3', '4']],
    ['a group keeps only its active subcategories', 'food', '', '', ['1', '2']],
    ['a chosen subcategory is not filtered again', 'food', 'starters', '', ['1', '2', '3', '4']],
    ['search matches the short name', '', '', ' pt ', ['1']],
  ])('%s', (_n, group, sub, search, ids) => {
    expect(filterItems(items, MENU, group, sub, search).map((i) => i.id)).toEqual(ids);
  });

  it.each([
    ['a subcategory opens with its group', 'mains', { groupId: 'food', categoryId: 'mains' }],
    ['a group without subcategories is its own category', 'drinks', { groupId: 'drinks', categoryId: 'drinks' }],
    ['a group with subcategories leaves the category to choose', 'food', { groupId: 'food', categoryId: '' }],
    ['no default leaves both empty', undefined, { groupId: '', categoryId: '' }],
  ])('%s', (_n, id, expected) => {
    expect(placeCategory(MENU, id)).toEqual(expected);
  });

  const filled = { ...emptyItemForm(), categoryId: 'mains', name: ' Dal ', price: '120' };
  it.each([
    ['no category on create', { ...filled, categoryId: '' }, { error: 'Please select a category' }],
    ['a name of spaces', { ...filled, name: '  ' }, { error: 'Item name is required' }],
    ['an empty price', { ...filled, price: '' }, { error: 'Please enter a valid price' }],
    ['a negative price', { ...filled, price: '-1' }, { error: 'Please enter a valid price' }],
    ['a rate above 100', { ...filled, taxRate: '101' }, { error: 'Tax rate must be between 0 and 100' }],
  ])('refuses %s', (_n, f, expected) => {
    expect(itemInput(f, true)).toEqual(expected);
  });

  it('sends trimmed texts, drops empty ones and sends whole prep minutes', () => {
    const r = itemInput({ ...filled, shortName: ' DL ', hsnCode: '  ', preparationTime: '12.7' }, true);
    expect(r).toMatchObject({ input: { categoryId: 'mains', name: 'Dal', price: 120, taxRate: 5, isVeg: true, station: 'kitchen', shortName: 'DL', preparationTime: 12 } });
    expect('input' in r && 'hsnCode' in r.input).toBe(false);
    expect('input' in r && 'isAvailable' in r.input).toBe(false);
  });
});

describe('add-on groups', () => {
  const addon = (name: string, addonGroup: string | null): ItemAddon => ({ id: name, itemId: 'i', name, price: 10, addonGroup, maxSelection: 1, isActive: true });
  it('keeps the order of first appearance and puts ungrouped add-ons under "Other"', () => {
    const groups = addonGroups([addon('Mint', 'Sauces'), addon('Cheese', null), addon('Chilli', 'Sauces')]);
    expect(groups.map((g) => [g.name, g.addons.map((a) => a.name)])).toEqual([
      ['Sauces', ['Mint', 'Chilli']],
      ['Other', ['Cheese']],
    ]);
  });
});

describe("a liquor item's drink recipes", () => {
  const sizes = [
    { id: 'v30', name: '30 ml' },
    { id: 'v60', name: '60 ml' },
  ];
  const base = { variantId: null };
  it.each([
    ['sizes, none configured', sizes, [], 'Drink recipe required for liquor items. Missing recipe for: 30 ml, 60 ml. Go to the Recipe tab to configure.'],
    // A recipe of the item itself does not stand in for a size.
    ['sizes, one and the base', sizes, [{ variantId: 'v60' }, base], 'Drink recipe required for liquor items. Missing recipe for: 30 ml. Go to the Recipe tab to configure.'],
    ['sizes, both', sizes, [{ variantId: 'v30' }, { variantId: 'v60' }], null],
    ['no sizes, no recipe', [], [], 'Drink recipe required for liquor items. Go to the Recipe tab to configure one before saving.'],
    // A recipe of a size no longer offered does not stand in for the item's own.
    ['no sizes, a recipe of an old size', [], [{ variantId: 'v30' }], 'Drink recipe required for liquor items. Go to the Recipe tab to configure one before saving.'],
    ['no sizes, its own recipe', [], [base], null],
  ])('%s', (_case, variants, recipes, refusal) => expect(drinkRecipeRefusal(missingDrinkRecipes(variants, recipes))).toBe(refusal));
});
