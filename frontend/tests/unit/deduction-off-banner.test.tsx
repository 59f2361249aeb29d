// The inventory screens say plainly when sales take nothing off stock.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeductionOffBanner } from '@/features/inventory/components/deduction-off-banner';
import { useAuthStore } from '@/lib/auth/auth-store';
import { settingsKeys } from '@/lib/settings';
import { installFakeBridge, removeBridge } from './fake-bridge';

/** The banner with the settings the host answers; resolves once they have arrived. */
async function showWith(autoDeductionEnabled: boolean) {
  installFakeBridge((cmd) => (cmd === 'get_settings' ? { restaurantName: 'Spice Route', autoDeductionEnabled } : null));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <DeductionOffBanner />
    </QueryClientProvider>,
  );
  await vi.waitFor(() => expect(client.getQueryState(settingsKeys.current)?.status).toBe('success'));
}

beforeEach(() => useAuthStore.setState({ token: 't'.repeat(64), isInitialized: true }));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('automatic deduction banner', () => {
  it('tells that sales take nothing off stock, and where to switch deduction on, while it is off', async () => {
    await showWith(false);
    const banner = await screen.findByRole('status');
    expect(banner.textContent).toContain('Automatic Stock Deduction is off');
    expect(banner.textContent).toContain('sales take nothing off stock');
    expect(banner.textContent).toContain('Settings > Inventory');
  });

  it('says nothing once deduction is on', async () => {
    await showWith(true);
    expect(screen.queryByText(/Automatic Stock Deduction is off/)).toBeNull();
  });
});
