// The menu's commands: categories, items, variants and add-ons, and the special
// instructions. The reads the selling screens share live in lib/menu; management adds the rest.
import { command } from '@/lib/api-client';
import { menuReadApi } from '@/lib/menu';

export const menuApi = {
  ...menuReadApi,
  getAllCategories: command('get_all_categories'),
  createCategory: command('create_category', ['input']),
  updateCategory: command('update_category', ['id', 'input']),
  deleteCategory: command('delete_category', ['id']),
  reorderCategories: command('reorder_categories', ['ids']),
  getAllMenuItems: command('get_all_menu_items', ['categoryId']),
  createMenuItem: command('create_menu_item', ['input']),
  updateMenuItem: command('update_menu_item', ['id', 'input']),
  deleteMenuItem: command('delete_menu_item', ['id']),
  toggleItemAvailability: command('toggle_item_availability', ['id']),
  createVariant: command('create_variant', ['input']),
  updateVariant: command('update_variant', ['id', 'input']),
  deleteVariant: command('delete_variant', ['id']),
  createAddon: command('create_addon', ['input']),
  updateAddon: command('update_addon', ['id', 'input']),
  deleteAddon: command('delete_addon', ['id']),
  getAllItemVariants: command('get_all_item_variants', ['itemId']),
  getAllItemAddons: command('get_all_item_addons', ['itemId']),
  toggleVariantAvailability: command('toggle_variant_availability', ['id']),
  toggleAddonAvailability: command('toggle_addon_availability', ['id']),
};

export const specialInstructionApi = {
  getSpecialInstructions: command('get_special_instructions'),
  getAllSpecialInstructions: command('get_all_special_instructions'),
  addSpecialInstruction: command('add_special_instruction', ['input', 'managerPin']),
  updateSpecialInstruction: command('update_special_instruction', ['id', 'input', 'managerPin']),
  deleteSpecialInstruction: command('delete_special_instruction', ['id', 'managerPin']),
  reorderSpecialInstructions: command('reorder_special_instructions', ['input', 'managerPin']),
  migrateLocalInstructions: command('migrate_local_instructions', ['input']),
  resetSpecialInstructions: command('reset_special_instructions', ['managerPin']),
};
