import { command } from '../api-client';

export const stationLocationApi = {
  getStationLocationMappings: command('get_station_location_mappings'),
  updateStationLocationMapping: command('update_station_location_mapping', ['station', 'locationId']),
};
