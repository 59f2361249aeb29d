import { describe, expect, it } from 'vitest';
import { instructionLabelError, moveEntry } from '@/features/menu/instruction-rules';

const chips = [
  { id: 'si_1', label: 'Extra Spicy' },
  { id: 'si_5', label: 'No Onion' },
];

describe('an instruction label', () => {
  it.each([
    ['empty after trimming', '   ', undefined, 'Please enter a label'],
    ['longer than 50 characters', 'x'.repeat(51), undefined, 'Label must be 50 characters or less'],
    ['equal to another, ignoring case', ' no onion ', undefined, '"no onion" already exists'],
    ['renaming a chip to its own label in other case', 'EXTRA SPICY', 'si_1', null],
    ['renaming a chip onto another chip', 'No Onion', 'si_1', '"No Onion" already exists'],
    ['exactly 50 characters', 'y'.repeat(50), undefined, null],
  ])('%s', (_n, text, except, expected) => {
    expect(instructionLabelError(text, chips, except)).toBe(expected);
  });
});

describe('moving a dragged row', () => {
  it.each([
    ['down', 0, 2, ['b', 'c', 'a', 'd']],
    ['up', 3, 1, ['a', 'd', 'b', 'c']],
    ['onto itself', 1, 1, ['a', 'b', 'c', 'd']],
    ['past the end', 1, 9, ['a', 'b', 'c', 'd']],
  ])('%s', (_n, from, to, expected) => {
    expect(moveEntry(['a', 'b', 'c', 'd'], from, to)).toEqual(expected);
  });
});
