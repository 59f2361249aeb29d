import { command } from '../api-client';

export const unitApi = {
  getUnits: command('get_units', ['activeOnly']),
  createUnit: command('create_unit', ['input']),
};
