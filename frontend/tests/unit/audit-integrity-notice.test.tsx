import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AuditIntegrityDetails, auditIntegrityText } from '@/features/terminal-sync/components/audit-integrity-notice';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useTerminalSyncStore, type AuditIntegrityFailure } from '@/features/terminal-sync/stores/terminal-sync-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

const TOKEN = 'a'.repeat(64);
const broken: AuditIntegrityFailure = {
  isValid: false,
  totalEntries: 120,
  verifiedEntries: 87,
  legacyEntries: 0,
  firstInvalidId: 'e88',
  firstInvalidReason: 'hash mismatch',
};

function showWith(failure: AuditIntegrityFailure | undefined, answer: (args: Record<string, unknown>) => unknown = () => null) {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((r) => (release = r));
  const host = installFakeBridge(async (cmd, args) => {
    if (cmd !== 'acknowledge_audit_integrity_failure') return null;
    await gate;
    return answer(args);
  });
  useTerminalSyncStore.setState({ auditIntegrityFailure: failure });
  render(<AuditIntegrityDetails />);
  return { host, release };
}

const pinField = () => screen.getByLabelText('Manager PIN') as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

beforeEach(() => {
  useAuthStore.setState({ token: TOKEN, expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
});
afterEach(() => {
  cleanup();
  removeBridge();
  useTerminalSyncStore.setState({ auditIntegrityFailure: undefined });
});

describe('audit integrity notice', () => {
  it.each<[string, Partial<AuditIntegrityFailure>, string]>([
    [
      'with a reason',
      {},
      'Audit log integrity failure detected: hash mismatch. (87 of 120 entries verified). Contact your administrator or auditor to investigate.',
    ],
    [
      'with legacy entries and no reason',
      { firstInvalidReason: null, legacyEntries: 5 },
      'Audit log integrity failure detected: unknown reason. (87 of 120 entries verified, 5 legacy unchecked). Contact your administrator or auditor to investigate.',
    ],
  ])('words the failure %s', (_name, change, text) => {
    expect(auditIntegrityText({ ...broken, ...change })).toBe(text);
  });

  it.each([
    ['no failure', undefined],
    ['a report that the chain is valid', { ...broken, isValid: true }],
  ])('is hidden with %s', (_name, failure) => {
    showWith(failure);
    expect(screen.queryByTestId('audit-integrity-details')).toBeNull();
  });

  it('opens the PIN entry, needs four digits, and Cancel closes and empties it', () => {
    showWith(broken);
    expect(screen.getByTestId('audit-integrity-details').textContent).toContain('hash mismatch');
    fireEvent.click(button('Acknowledge'));
    expect(pinField().type).toBe('password');
    expect(button('Confirm').disabled).toBe(true);
    fireEvent.keyDown(pinField(), { key: 'Enter' });
    expect(screen.getByText('Manager PIN is required')).toBeTruthy();
    fireEvent.change(pinField(), { target: { value: '1a2' } });
    expect(pinField().value).toBe('12');
    fireEvent.keyDown(pinField(), { key: 'Enter' });
    expect(screen.getByText('Please enter manager PIN (4-6 digits)')).toBeTruthy();
    expect(button('Confirm').disabled).toBe(true);
    fireEvent.change(pinField(), { target: { value: '1234' } });
    expect(button('Confirm').disabled).toBe(false);
    fireEvent.click(button('Cancel'));
    expect(screen.queryByLabelText('Manager PIN')).toBeNull();
    fireEvent.click(button('Acknowledge'));
    expect(pinField().value).toBe('');
  });

  it('sends the PIN with the failure and, once accepted, removes the failure and its notice', async () => {
    const { host, release } = showWith({ ...broken, firstInvalidReason: null, firstInvalidId: null });
    fireEvent.click(button('Acknowledge'));
    fireEvent.change(pinField(), { target: { value: '9876' } });
    fireEvent.keyDown(pinField(), { key: 'Enter' });
    const waiting = await screen.findByRole('button', { name: '...' });
    expect((waiting as HTMLButtonElement).disabled).toBe(true);
    expect(host.commandCalls()).toEqual([
      {
        cmd: 'acknowledge_audit_integrity_failure',
        args: { managerPin: '9876', failureReason: 'Unknown integrity failure', failureId: '', token: TOKEN },
      },
    ]);
    release();
    await waitFor(() => expect(screen.queryByTestId('audit-integrity-details')).toBeNull());
    expect(useTerminalSyncStore.getState().auditIntegrityFailure).toBeUndefined();
  });

  it("shows the back end's refusal in the notice and stays", async () => {
    const { host, release } = showWith(broken, () => Promise.reject('Invalid manager PIN'));
    release();
    fireEvent.click(button('Acknowledge'));
    fireEvent.change(pinField(), { target: { value: '1111' } });
    fireEvent.click(button('Confirm'));
    expect(await screen.findByText('Invalid manager PIN')).toBeTruthy();
    expect(host.commandCalls()[0].args).toMatchObject({ failureReason: 'hash mismatch', failureId: 'e88' });
    expect(button('Confirm').disabled).toBe(false);
    expect(useTerminalSyncStore.getState().auditIntegrityFailure).toEqual(broken);
  });
});
