import { command } from '../api-client';

export const customerApi = {
  createCustomer: command('create_customer', ['input']),
  updateCustomer: command('update_customer', ['id', 'input']),
  getCustomer: command('get_customer', ['id']),
  getCustomerByPhone: command('get_customer_by_phone', ['phone']),
  searchCustomers: command('search_customers', ['query']),
  listCustomers: command('list_customers', ['filter']),
  listCustomersPaginated: command('list_customers_paginated', ['input']),
  getCustomerOrders: command('get_customer_orders', ['customerId', 'limit']),
  deleteCustomer: command('delete_customer', ['id']),
  linkCustomerHistory: command('link_customer_history', ['customerId']),
};
