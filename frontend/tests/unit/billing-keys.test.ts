import { describe, expect, it } from 'vitest';
import { stepCategory } from '@/features/billing/menu-panel';

describe('Alt+Left and Alt+Right over the top-level categories', () => {
  const ids = ['starters', 'mains', 'drinks'];
  it.each([
    ['right from All goes to the first', undefined, 1, 'starters'],
    ['right from the last passes through All', 'drinks', 1, undefined],
    ['left from All goes to the last', undefined, -1, 'drinks'],
    ['left from the first passes through All', 'starters', -1, undefined],
    ['a category no longer listed counts as All', 'gone', 1, 'starters'],
  ] as const)('%s', (_n, current, step, expected) => {
    expect(stepCategory(ids, current, step)).toBe(expected);
  });
  it('stays on All without categories', () => {
    expect(stepCategory([], undefined, 1)).toBeUndefined();
  });
});
