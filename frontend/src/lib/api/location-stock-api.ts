import { command } from '../api-client';

export const locationStockApi = {
  getLocationStock: command('get_location_stock', ['stockItemId']),
  getStockAtLocation: command('get_stock_at_location', ['locationId']),
  setLocationStock: command('set_location_stock', ['input']),
};
