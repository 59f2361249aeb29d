// Food wastage and its categories, and the cache keys of their reads.
import { command } from '@/lib/api-client';
import type { DailyWastageSummary, FoodWastageFilterFull } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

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

const R = QUERY_ROOTS.foodWastage;

export const foodWastageKeys = {
  categoryLists: queryKey(R, 'categories'),
  categories: (activeOnly?: boolean) => queryKey(R, 'categories', { activeOnly }),
  pendingLists: queryKey(R, 'pending'),
  pending: (locationId?: string) => queryKey(R, 'pending', { locationId }),
  historyLists: queryKey(R, 'history'),
  history: (filter: FoodWastageFilterFull) => queryKey(R, 'history', filter),
};

/**
 * What the bar feature lends these screens (the photo store and today's wastage summary are
 * its commands and its cached read); the app hands it in, since features do not import each
 * other.
 */
export interface WastageBarCalls {
  saveWastagePhoto: (imageData: string) => Promise<string>;
  getWastagePhoto: (relativePath: string) => Promise<string>;
  photoKey: (relativePath: string) => readonly unknown[];
  summaryKey: readonly unknown[];
  getDailyWastageSummary: () => Promise<DailyWastageSummary>;
}
