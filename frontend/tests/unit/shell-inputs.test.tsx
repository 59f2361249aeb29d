import { act, cleanup, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '@/app/app';
import { useIdleTimer } from '@/app/use-idle-timer';
import { useBarcodeScanner } from '@/lib/use-barcode-scanner';
import { useDesktopShellReady } from '@/lib/use-desktop-shell-ready';
import { installFakeBridge, removeBridge } from './fake-bridge';

describe('barcode scanner input', () => {
  let scanned: string[];
  const record = (e: Event) => scanned.push((e as CustomEvent<string>).detail);

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    scanned = [];
    window.addEventListener('barcode-scanned', record);
    document.body.innerHTML = '<input id="field"><textarea id="area"></textarea><div id="editable" contenteditable="true"><span id="inner">x</span></div><button id="plain">b</button>';
  });
  afterEach(() => {
    window.removeEventListener('barcode-scanned', record);
    vi.useRealTimers();
    cleanup();
  });

  /** Presses each key on `target`, `gaps[i]` ms after the previous one; returns the Enter's event. */
  function press(target: Element, keys: string[], gap: (i: number) => number = () => 10) {
    let last: KeyboardEvent | undefined;
    keys.forEach((key, i) => {
      if (i > 0) vi.advanceTimersByTime(gap(i));
      last = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      target.dispatchEvent(last);
    });
    return last!;
  }
  const keysOf = (text: string) => [...text, 'Enter'];

  it.each([
    ['fast keys outside a field', '#plain', keysOf('TEA205'), () => 10, ['TEA205']],
    ['keys exactly 50 ms apart still count as one scan', '#plain', keysOf('AB12'), () => 50, ['AB12']],
    ['three characters are not a code', '#plain', keysOf('TEA'), () => 10, []],
    ['a pause of more than 50 ms before the Enter', '#plain', keysOf('TEA205'), (i: number) => (i === 6 ? 51 : 10), []],
    ['a slow start is dropped, the fast run after it kept', '#plain', keysOf('XTEA205'), (i: number) => (i === 1 ? 200 : 10), ['TEA205']],
    ['keys whose names are longer than one character are skipped', '#plain', ['T', 'Shift', 'E', 'A', '2', 'Enter'], () => 10, ['TEA2']],
    ['typing into an input', '#field', keysOf('TEA205'), () => 10, []],
    ['typing into a text area', '#area', keysOf('TEA205'), () => 10, []],
    ['typing inside an editable element', '#inner', keysOf('TEA205'), () => 10, []],
  ])('%s', (_name, selector, keys, gap, expected) => {
    renderHook(() => useBarcodeScanner());
    press(document.querySelector(selector)!, keys, gap);
    expect(scanned).toEqual(expected);
  });

  it('takes the Enter of a scan from the page, empties the buffer after a scan, and leaves other Enters alone', () => {
    renderHook(() => useBarcodeScanner());
    const plain = document.querySelector('#plain')!;
    expect(press(plain, keysOf('TEA205')).defaultPrevented).toBe(true);
    vi.advanceTimersByTime(10);
    press(plain, keysOf('CD34'));
    vi.advanceTimersByTime(100);
    expect(press(plain, keysOf('AB')).defaultPrevented).toBe(false);
    expect(scanned).toEqual(['TEA205', 'CD34']);
  });

  it('stops listening when unmounted', () => {
    const view = renderHook(() => useBarcodeScanner());
    view.unmount();
    press(document.body, keysOf('TEA205'));
    expect(scanned).toEqual([]);
  });
});

describe('desktop shell readiness', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    removeBridge();
  });

  it('is true at once when the bridge is there', () => {
    installFakeBridge();
    expect(renderHook(() => useDesktopShellReady()).result.current).toBe(true);
  });

  it('turns true when the bridge arrives within two seconds', () => {
    const { result } = renderHook(() => useDesktopShellReady());
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1_000));
    installFakeBridge();
    act(() => vi.advanceTimersByTime(50));
    expect(result.current).toBe(true);
  });

  it('gives up after 40 checks, 2 seconds', () => {
    const { result } = renderHook(() => useDesktopShellReady());
    act(() => vi.advanceTimersByTime(2_000));
    expect(vi.getTimerCount()).toBe(0);
    installFakeBridge();
    act(() => vi.advanceTimersByTime(1_000));
    expect(result.current).toBe(false);
  });
});

describe('kitchen display in a browser', () => {
  afterEach(() => {
    cleanup();
    removeBridge();
  });

  it('marks the document and body for page scrolling, and only while it is shown', async () => {
    window.history.pushState({}, '', '/kds/grill');
    const view = render(<App />);
    // Straight to the kitchen's own sign-in: no wait for a desktop runtime a browser never has.
    await view.findByRole('heading', { name: 'Kitchen Display System' });
    expect(view.queryByText('Initializing KDS...')).toBeNull();
    expect(document.documentElement.classList.contains('kds-browser-mode')).toBe(true);
    expect(document.body.classList.contains('kds-browser-mode')).toBe(true);
    view.unmount();
    expect(document.documentElement.classList.contains('kds-browser-mode')).toBe(false);
    expect(document.body.classList.contains('kds-browser-mode')).toBe(false);
  });

  it('leaves them unmarked in the desktop window', async () => {
    installFakeBridge((cmd) => (cmd === 'check_setup_status' ? { setupCompleted: false } : Promise.reject('no')));
    window.history.pushState({}, '', '/kds');
    const view = render(<App />);
    await view.findByText('Welcome to Tavolyn');
    expect(document.documentElement.classList.contains('kds-browser-mode')).toBe(false);
  });
});

describe('idle lock timer', () => {
  afterEach(() => vi.useRealTimers());

  it("counts the scrolling of a screen's own area as activity, and runs out after a full quiet wait", () => {
    vi.useFakeTimers();
    const onIdle = vi.fn();
    const area = document.body.appendChild(document.createElement('div'));
    const { unmount } = renderHook(() => useIdleTimer(1, onIdle, true));
    act(() => vi.advanceTimersByTime(59_000));
    // A scroll event stays on the element that scrolled; it never bubbles to the window.
    area.dispatchEvent(new Event('scroll', { bubbles: false }));
    act(() => vi.advanceTimersByTime(59_000));
    expect(onIdle).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1_000));
    expect(onIdle).toHaveBeenCalledTimes(1);
    unmount();
    area.remove();
  });
});
