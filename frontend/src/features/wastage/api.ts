// Food wastage and its categories. No screen calls them yet.
import { command } from '@/lib/api-client';

export const foodWastageApi = {
  getCategories: command('get_food_waste_categories', ['activeOnly']),
  createCategory: command('create_food_waste_category', ['input']),
  updateCategory: command('update_food_waste_category', ['id', 'input']),
  toggleCategory: command('toggle_food_waste_category', ['id']),
  recordWastage: command('record_food_wastage', ['input']),
  approveWastage: command('approve_food_wastage', ['id', 'managerPin']),
  rejectWastage: command('reject_food_wastage', ['id', 'reason', 'managerPin']),
  getPendingWastages: command('get_pending_food_wastages', ['locationId']),
  getHistoryFull: command('get_food_wastage_history_full', ['filter']),
};
