// Every dialog that asks for the manager PIN asks for it with the one field: it says which PIN
// it means (not a sign-in PIN, where it is set), keeps digits only and at most six of them.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MANAGER_PIN_HINT } from '@/components/ui/manager-pin-field';
import { CancelItemDialog } from '@/features/billing/cancel-item-dialog';
import { CancelOrderDialog } from '@/features/billing/cancel-order-dialog';
import { BalanceAdjustment } from '@/features/customers/components/balance-adjustment';
import { CancelKotDialog } from '@/features/kots/components/kot-panel';
import { PinStep } from '@/features/offers/components/discount-parts';
import { ManagerAuthDialog } from '@/features/settings/components/manager-auth-dialog';
import { RegenerateRecoveryKeyDialog } from '@/features/settings/components/security-dialogs';
import { HeldTableDialog } from '@/features/tables/components/held-table-dialog';
import { AuditIntegrityDetails } from '@/features/terminal-sync/components/audit-integrity-notice';
import { useTerminalSyncStore } from '@/features/terminal-sync/stores/terminal-sync-store';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { Kot } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

const nothing = () => undefined;

function DiscountPinStep() {
  const pinRef = useRef<HTMLInputElement>(null);
  const [pin, setPin] = useState('');
  return <PinStep title="Manager Approval" line="Discount of ₹500.00 requires PIN" pin={pin} onPin={setPin} pinRef={pinRef} backText="Back" onBack={nothing} />;
}

const preparing = { id: 'kot-1', kotNumber: 'K-7', station: 'kitchen', status: 'preparing', items: [{ id: 'i1' }] } as unknown as Kot;

interface Case {
  dialog: string;
  ui: ReactNode;
  /** What the cashier does before the field shows. */
  open?: () => void;
}

const cases: Case[] = [
  { dialog: 'taking over a table a waiter holds', ui: <HeldTableDialog held={{ tableNumber: 'T4', message: 'T4 is open on Waiter 1’s handheld' }} onClose={nothing} onTakenOver={nothing} /> },
  { dialog: 'cancelling a line the kitchen has started', ui: <CancelItemDialog line={{ orderId: 'o1', orderItemId: 'l1', name: 'Fresh Lime Soda', quantity: 1 }} onClose={nothing} onCancelled={nothing} /> },
  { dialog: 'cancelling or refunding an order', ui: <CancelOrderDialog orderId="o1" onClose={nothing} onDone={nothing} /> },
  { dialog: 'cancelling a ticket being prepared', ui: <CancelKotDialog kot={preparing} onClose={nothing} onCancelled={nothing} /> },
  { dialog: 'approving a discount or comp above the limit', ui: <DiscountPinStep /> },
  { dialog: "adjusting a customer's credit balance", ui: <BalanceAdjustment customerId="c1" balance={250} />, open: () => fireEvent.click(screen.getByRole('button', { name: 'Balance Adjustment' })) },
  { dialog: 'saving a protected setting', ui: <ManagerAuthDialog open onOpenChange={nothing} onAuthorized={nothing} /> },
  { dialog: 'making a new recovery key', ui: <RegenerateRecoveryKeyDialog open onOpenChange={nothing} actions={{ copy: async () => true, save: async () => undefined }} /> },
  { dialog: 'acknowledging a broken audit chain', ui: <AuditIntegrityDetails />, open: () => fireEvent.click(screen.getByRole('button', { name: 'Acknowledge' })) },
];

beforeEach(() => {
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
  useTerminalSyncStore.setState({
    auditIntegrityFailure: { isValid: false, totalEntries: 10, verifiedEntries: 9, legacyEntries: 0, firstInvalidId: 'e9', firstInvalidReason: 'hash mismatch' },
  });
  // Nothing is known of the order, its line or its tickets: each dialog then asks a manager.
  installFakeBridge((cmd) => {
    if (cmd === 'get_business_date') return '2025-03-05';
    return Promise.reject(`${cmd} is not answered here`);
  });
});
afterEach(() => {
  cleanup();
  removeBridge();
  useTerminalSyncStore.setState({ auditIntegrityFailure: undefined });
});

describe('the manager PIN field of every dialog that asks for it', () => {
  it.each(cases)('says which PIN it asks for and keeps four to six digits: $dialog', async ({ ui, open }) => {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>);
    open?.();
    const field = (await screen.findByLabelText(/^Manager PIN/)) as HTMLInputElement;
    expect(field.type).toBe('password');
    expect(field.placeholder).toBe('Enter manager PIN');
    const hint = document.getElementById(field.getAttribute('aria-describedby') ?? '');
    expect(hint?.textContent).toBe(MANAGER_PIN_HINT);
    expect(screen.getByText(MANAGER_PIN_HINT)).toBeTruthy();
    fireEvent.change(field, { target: { value: '12ab34567' } });
    expect(field.value).toBe('123456');
  });
});
