import { command } from '../api-client';

export const storageLocationApi = {
  getStorageLocations: command('get_storage_locations', ['activeOnly']),
  createStorageLocation: command('create_storage_location', ['input']),
  updateStorageLocation: command('update_storage_location', ['id', 'input']),
  deleteStorageLocation: command('delete_storage_location', ['id']),
};
