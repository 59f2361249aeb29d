// Queries and writes of the customer register, with the cache refreshes that follow each write.
import { keepPreviousData, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import type { CreateCustomerInput, Customer, CustomerListInput, UpdateCustomerInput } from '@/lib/bindings';
import { creditApi, creditKeys, customerApi, customerKeys } from '../api';

export function useCustomerPage(input: CustomerListInput) {
  return useQuery({
    queryKey: customerKeys.page(input),
    queryFn: () => customerApi.listCustomersPaginated(input),
    staleTime: 30_000,
    placeholderData: keepPreviousData,
  });
}

export function useCustomerSearch(query: string) {
  return useQuery({
    queryKey: customerKeys.search(query),
    queryFn: () => customerApi.searchCustomers(query),
    staleTime: 30_000,
    enabled: query.length >= 2,
  });
}

export function useCustomer(id: string | null) {
  return useQuery({
    queryKey: customerKeys.one(id ?? ''),
    queryFn: () => customerApi.getCustomer(id ?? ''),
    staleTime: 60_000,
    enabled: Boolean(id),
  });
}

export function useCustomerOrders(id: string | null) {
  return useQuery({
    queryKey: customerKeys.orders(id ?? ''),
    queryFn: () => customerApi.getCustomerOrders(id ?? '', 10),
    staleTime: 60_000,
    enabled: Boolean(id),
  });
}

function useRemember() {
  const client = useQueryClient();
  return async (customer: Customer) => {
    await client.invalidateQueries({ queryKey: customerKeys.all });
    client.setQueryData(customerKeys.one(customer.id), customer);
    client.setQueryData(customerKeys.byPhone(customer.phone), customer);
  };
}

export function useCreateCustomer() {
  const remember = useRemember();
  return useMutation({
    mutationFn: (input: CreateCustomerInput) => customerApi.createCustomer(input),
    onSuccess: remember,
  });
}

export function useUpdateCustomer() {
  const remember = useRemember();
  return useMutation({
    mutationFn: ({ id, input }: { id: string; input: UpdateCustomerInput }) => customerApi.updateCustomer(id, input),
    onSuccess: remember,
  });
}

export function useUpdateCreditSettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (a: { customerId: string; creditEnabled: boolean; creditLimit?: number; useDefaultLimit?: boolean }) =>
      creditApi.updateCustomerCreditSettings(a.customerId, a.creditLimit, a.creditEnabled, a.useDefaultLimit),
    onSuccess: (_r, a) => {
      void client.invalidateQueries({ queryKey: creditKeys.summary(a.customerId) });
      void client.invalidateQueries({ queryKey: customerKeys.all });
    },
  });
}

export function useDeleteCustomer() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => customerApi.deleteCustomer(id),
    onSuccess: (_r, id) => {
      client.removeQueries({ queryKey: customerKeys.one(id) });
      void client.invalidateQueries({ queryKey: customerKeys.all });
    },
  });
}

/** Links a picked customer's earlier orders; refreshes the customer when any were linked. */
export function useLinkHistory() {
  const client = useQueryClient();
  return (customerId: string) =>
    customerApi
      .linkCustomerHistory(customerId)
      .then((linked) => {
        if (typeof linked === 'number' && linked > 0) {
          void client.invalidateQueries({ queryKey: customerKeys.one(customerId) });
          void client.invalidateQueries({ queryKey: customerKeys.orders(customerId) });
        }
      })
      .catch((error: unknown) => console.warn('Linking customer history failed', error));
}
