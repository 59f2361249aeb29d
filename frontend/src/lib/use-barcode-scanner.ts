// A keyboard-wedge scanner types its code faster than any hand, then presses Enter.
// Keys that follow each other within SCAN_KEY_GAP_MS outside a text field are gathered;
// an Enter after at least SCAN_MIN_LENGTH of them becomes the window event
// "barcode-scanned" with the code as detail, and the Enter goes no further.
import { useEffect } from 'react';

export const BARCODE_SCANNED_EVENT = 'barcode-scanned';
export const SCAN_KEY_GAP_MS = 50;
export const SCAN_MIN_LENGTH = 4;

function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return true;
  // isContentEditable also covers children of an editable region; some engines lack it.
  return target.isContentEditable || target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

export function useBarcodeScanner(): void {
  useEffect(() => {
    let buffer = '';
    let lastKeyAt = 0;
    const onKeyDown = (event: KeyboardEvent) => {
      if (isTextEntry(event.target)) return;
      const now = Date.now();
      if (now - lastKeyAt > SCAN_KEY_GAP_MS) buffer = '';
      lastKeyAt = now;
      if (event.key === 'Enter' && buffer.length >= SCAN_MIN_LENGTH) {
        const code = buffer;
        buffer = '';
        window.dispatchEvent(new CustomEvent(BARCODE_SCANNED_EVENT, { detail: code }));
        event.preventDefault();
      } else if (typeof event.key === 'string' && event.key.length === 1) {
        buffer += event.key;
      }
    };
    document.addEventListener('keydown', onKeyDown, true);
    return () => document.removeEventListener('keydown', onKeyDown, true);
  }, []);
}
