// What the credit settlement sheet keeps while the billing screen stays open: the picked
// customer, the typed payment and the last receipt. Server data stays in the query cache.
import { create } from 'zustand';

export type SettlementMethod = 'cash' | 'card' | 'upi';

export interface SettlementCustomer {
  id: string;
  name: string;
  phone: string;
}

interface SettlementState {
  customer: SettlementCustomer | null;
  amount: string;
  method: SettlementMethod;
  reference: string;
  lastReceiptId: string | null;
  pick: (customer: SettlementCustomer | null) => void;
  set: (changes: Partial<Pick<SettlementState, 'amount' | 'method' | 'reference' | 'lastReceiptId'>>) => void;
}

export const useSettlementStore = create<SettlementState>((set) => ({
  customer: null,
  amount: '',
  method: 'cash',
  reference: '',
  lastReceiptId: null,
  pick: (customer) => set({ customer, amount: '' }),
  set: (changes) => set(changes),
}));

export const SETTLEMENT_METHODS: { value: SettlementMethod; label: string }[] = [
  { value: 'cash', label: 'Cash' },
  { value: 'card', label: 'Card' },
  { value: 'upi', label: 'UPI' },
];
