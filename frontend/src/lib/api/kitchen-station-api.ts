import { command } from '../api-client';

export const kitchenStationApi = {
  getKitchenStations: command('get_kitchen_stations'),
  getAllKitchenStations: command('get_all_kitchen_stations'),
  createKitchenStation: command('create_kitchen_station', ['input']),
  updateKitchenStation: command('update_kitchen_station', ['id', 'input']),
  deleteKitchenStation: command('delete_kitchen_station', ['id']),
};
