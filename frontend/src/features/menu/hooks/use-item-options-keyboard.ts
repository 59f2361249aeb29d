import { useEffect, useState } from 'react';
import type { ItemVariant } from '@/lib/bindings';

const COLUMNS = 3;

/** The variant tile that an arrow key moves to from tile `i` of `n` laid out three to a row. */
export function moveVariantFocus(key: string, i: number, n: number): number {
  const row = Math.floor(i / COLUMNS);
  const column = i % COLUMNS;
  const rows = Math.ceil(n / COLUMNS);
  switch (key) {
    case 'ArrowLeft':
      if (column > 0) return i - 1;
      if (row > 0) return Math.min(row * COLUMNS - 1, n - 1);
      return n - 1;
    case 'ArrowRight':
      if (i < n - 1 && column < COLUMNS - 1) return i + 1;
      if (row < rows - 1) {
        const next = row * COLUMNS + COLUMNS;
        return next >= n ? 0 : next;
      }
      return 0;
    case 'ArrowUp':
      if (row > 0) return i - COLUMNS;
      return Math.min((rows - 1) * COLUMNS + column, n - 1);
    case 'ArrowDown':
      if (i + COLUMNS < n) return i + COLUMNS;
      return Math.min(column, n - 1);
    default:
      return i;
  }
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable;
}

interface Options {
  open: boolean;
  variants: ItemVariant[];
  selectedVariantId: string | undefined;
  addonCount: number;
  canAdd: boolean;
  onSelectVariant: (v: ItemVariant) => void;
  onToggleAddon: (index: number) => void;
  onQuantity: (delta: number) => void;
  onAdd: () => void;
  onCancel: () => void;
}

/** Drives the option picker from the keyboard; hands back the tile that holds the focus ring. */
export function useItemOptionsKeyboard(o: Options): number | null {
  const [focused, setFocused] = useState(0);
  const selectedIndex = o.variants.findIndex((v) => v.id === o.selectedVariantId);
  useEffect(() => setFocused(selectedIndex >= 0 ? selectedIndex : 0), [selectedIndex]);

  useEffect(() => {
    if (!o.open) return;
    const onKey = (e: KeyboardEvent) => {
      if (typingTarget(e.target)) return;
      const n = o.variants.length;
      if (e.key === 'Escape') {
        e.preventDefault();
        o.onCancel();
      } else if (e.key === '+' || e.key === '=') {
        e.preventDefault();
        o.onQuantity(1);
      } else if (e.key === '-') {
        e.preventDefault();
        o.onQuantity(-1);
      } else if (/^[1-9]$/.test(e.key)) {
        e.preventDefault();
        const index = Number(e.key) - 1;
        if (index < o.addonCount) o.onToggleAddon(index);
      } else if (e.key.startsWith('Arrow') && n > 0) {
        e.preventDefault();
        const next = moveVariantFocus(e.key, focused, n);
        setFocused(next);
        o.onSelectVariant(o.variants[next]);
      } else if (e.key === 'Enter') {
        e.preventDefault();
        if (n > 0) {
          o.onSelectVariant(o.variants[focused]);
          setTimeout(o.onAdd, 10);
        } else if (o.canAdd) o.onAdd();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [o, focused]);

  return o.open ? focused : null;
}
