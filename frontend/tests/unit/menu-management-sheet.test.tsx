import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MenuManagementSheet } from '@/features/menu/components/management/menu-management-sheet';
import { useAuthStore } from '@/lib/auth/auth-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

function signedIn(permissions: string[]) {
  useAuthStore.setState({
    user: { id: 'u1', username: 'sam', displayName: 'Sam', role: 'manager', hasPin: true } as never,
    token: 't'.repeat(64),
    permissions,
  });
}

function show(onOpenChange: (open: boolean) => void) {
  installFakeBridge((cmd) => (cmd === 'get_all_categories' || cmd === 'get_kitchen_stations' ? [] : null));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MenuManagementSheet open onOpenChange={onOpenChange} />
    </QueryClientProvider>,
  );
}

afterEach(() => {
  cleanup();
  removeBridge();
});

describe('the menu management sheet and its permission', () => {
  it('shows nothing and closes itself without "screen:menu"', () => {
    signedIn(['menu:create']);
    const onOpenChange = vi.fn();
    show(onOpenChange);
    expect(screen.queryByText('Menu Management')).toBeNull();
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it('opens on the Categories tab and closes when the permission is taken away', async () => {
    signedIn(['screen:menu']);
    const onOpenChange = vi.fn();
    show(onOpenChange);
    expect(await screen.findByRole('tab', { name: 'Categories', selected: true })).toBeTruthy();
    expect(await screen.findByText('No categories yet. Create your first category to get started.')).toBeTruthy();
    expect(onOpenChange).not.toHaveBeenCalled();
    act(() => useAuthStore.setState({ permissions: [] }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.queryByText('Menu Management')).toBeNull();
  });
});
