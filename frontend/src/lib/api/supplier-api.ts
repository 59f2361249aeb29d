import { command } from '../api-client';

export const supplierApi = {
  getSuppliers: command('get_suppliers', ['isActive']),
  getSupplier: command('get_supplier', ['id']),
  createSupplier: command('create_supplier', ['input']),
  updateSupplier: command('update_supplier', ['id', 'input']),
  deleteSupplier: command('delete_supplier', ['id']),
};
