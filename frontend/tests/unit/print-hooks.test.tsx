import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { usePrintBill, usePrintKot, usePrintTokenSlip } from '@/features/printing/hooks/use-ticket-print';
import { formatPrinterError, kotPrintFailureText } from '@/lib/print-errors';
import { cardAddress, initialRoleCard, loadCard, relayPort } from '@/features/printing/printer-form';
import { useAuthStore } from '@/lib/auth/auth-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

beforeEach(() => useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('formatPrinterError', () => {
  it.each([
    ['Printer not configured: Bill printer not configured', 'Bill printer is not set up. Configure it in Settings → Printer.'],
    ['Printer not configured: Counter/Bill printer not configured', 'Counter/Bill printer is not set up. Configure it in Settings → Printer.'],
    ['PRINTER NOT CONFIGURED:KOT   Printer Not Configured', 'KOT printer is not set up. Configure it in Settings → Printer.'],
    ['the printer not configured yet', 'Printer is not set up. Configure it in Settings → Printer.'],
    [
      'Printer connection failed: Failed to connect to 192.168.1.50:9100: Connection refused',
      'Could not reach printer at 192.168.1.50:9100. Check that the printer is powered on and connected to the network.',
    ],
    ['Printer connection failed: reset by peer', 'Could not connect to printer. Check that it is powered on and connected.'],
    ['Print timed out after 5s', 'Printer is not responding. Check that it is powered on and connected.'],
    ['the printer may be offline', 'Printer is not responding. Check that it is powered on and connected.'],
    ["Printer error: Cannot open printer 'Front' — verify it is installed and online", 'Printer not found. Check that it is installed and online.'],
    ['Order not found: ord-9', 'Order not found: ord-9'],
  ])('%s', (text, shown) => expect(formatPrinterError(text)).toBe(shown));

  it.each([
    // Two tickets refused alike say it once, in one sentence that names the printer.
    [['Printer not configured: KOT printer not configured', 'Printer not configured: KOT printer not configured'], 'KOT printer is not set up. Configure it in Settings → Printer.'],
    [[''], 'The KOT printer did not answer. Check that it is powered on and connected.'],
    [
      ['Printer connection failed: Failed to connect to 10.0.0.7:9100: Connection refused', ''],
      'Could not reach printer at 10.0.0.7:9100. Check that the printer is powered on and connected to the network. The KOT printer did not answer. Check that it is powered on and connected.',
    ],
  ])('a failed ticket print: %j', (errors, shown) => expect(kotPrintFailureText(errors)).toBe(shown));
});

describe('print hooks', () => {
  it('refuse a second print while the first runs and send nothing', async () => {
    let release: (v: unknown) => void = () => {};
    const bridge = installFakeBridge((cmd) =>
      cmd === 'print_bill' ? new Promise((r) => (release = r)) : null,
    );
    const { result } = renderHook(() => usePrintBill());
    let first!: Promise<unknown>;
    let second: unknown;
    await act(async () => {
      first = result.current.print('ord-1');
      second = await result.current.print('ord-1');
    });
    expect(second).toEqual({ success: false, error: 'Print already in progress', queuedForRetry: false });
    expect(bridge.calls.filter((c) => c.cmd === 'print_bill')).toHaveLength(1);
    expect(bridge.calls[0].args).toMatchObject({ orderId: 'ord-1' });
    await act(async () => {
      release({ success: true, error: null, queuedForRetry: false });
      await first;
    });
    // Released: the next print goes out.
    await act(async () => {
      const again = result.current.print('ord-1');
      release({ success: false, error: 'Printer connection failed: Failed to connect to 10.0.0.9:9100: refused', queuedForRetry: false });
      expect(await again).toEqual({
        success: false,
        error: 'Could not reach printer at 10.0.0.9:9100. Check that the printer is powered on and connected to the network.',
        queuedForRetry: false,
      });
    });
  });

  it('reword a command error and clear the flag after it', async () => {
    const bridge = installFakeBridge((cmd) => {
      if (cmd === 'print_token_slip') return Promise.reject('Printer not configured: Bill printer not configured');
      return null;
    });
    const { result } = renderHook(() => usePrintTokenSlip());
    await act(async () => {
      await expect(result.current.print('ord-1')).rejects.toThrow('Bill printer is not set up. Configure it in Settings → Printer.');
      await expect(result.current.print('ord-1')).rejects.toThrow('Bill printer is not set up.');
    });
    expect(bridge.calls.filter((c) => c.cmd === 'print_token_slip')).toHaveLength(2);
  });

  it('the KOT hook refuses in a plain browser without calling anything', async () => {
    const { result } = renderHook(() => usePrintKot());
    let answer: unknown;
    await act(async () => {
      answer = await result.current.print('kot-1');
    });
    expect(answer).toEqual({ success: false, error: 'Printing not available in browser mode', queuedForRetry: false });
  });
});

describe('printer form rules', () => {
  it.each([
    ['80', null],
    ['abc', null],
    ['', null],
    ['1023', null],
    ['65536', null],
    ['9100', 9100],
    ['1024', 1024],
  ])('relay port %s', (text, port) => expect(relayPort(text)).toBe(port));

  it('loads stored addresses into a card', () => {
    expect(loadCard(initialRoleCard, '192.168.1.100:9100', 'width58mm')).toEqual({ mode: 'network', printerName: '', ip: '192.168.1.100', port: '9100', width: 'width58mm' });
    expect(loadCard(initialRoleCard, '10.0.0.2:', null)).toMatchObject({ ip: '10.0.0.2', port: '9100', width: 'width80mm' });
    expect(loadCard(initialRoleCard, 'Front Desk', 'width80mm')).toMatchObject({ mode: 'usb', printerName: 'Front Desk' });
    const network = { ...initialRoleCard, mode: 'network' as const, ip: '10.0.0.9' };
    expect(loadCard(network, null, null)).toMatchObject({ mode: 'network', ip: '10.0.0.9' });
    expect(cardAddress({ ...initialRoleCard, mode: 'network' })).toBe(':9100');
  });
});
