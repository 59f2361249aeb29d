import { describe, expect, it } from 'vitest';
import { fssaiProblem, gstNumberProblem, gstinCheckCharacter, phoneProblem } from '@/lib/business-ids';
import { restaurantProblem } from '@/features/setup/wizard-rules';

const FORMAT = 'Invalid GST number format (15 characters: 22AAAAA0000A1Z5)';
const CHECK = 'Invalid GST number: its last character does not match the rest. Check it for a typing mistake.';

describe('what prints on the bill', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['27AAPFU0939F1ZV', null],
    ['27aapfu0939f1zv', null], // checked in its upper-case form
    [' 29AAGCB7383J1Z4 ', null],
    ['12345', FORMAT],
    ['27AAPFU0939F1ZVX', FORMAT],
    ['27AAPFU0939F0ZV', FORMAT], // the 13th character is never 0
    ['27AAPFU0939F1ZW', CHECK], // one character off: the check character no longer matches
    ['27AAPFU0939G1ZV', CHECK],
  ])('GST number %j', (text, want) => {
    expect(gstNumberProblem(text)).toBe(want);
  });

  it('computes the check character of published GSTINs', () => {
    for (const g of ['27AAPFU0939F1ZV', '29AAGCB7383J1Z4', '24AAACC1206D1ZM']) expect(gstinCheckCharacter(g)).toBe(g[14]);
  });

  it.each([
    ['', null],
    ['9876543210', null],
    ['+91 98765 43210', null],
    ['080-2345 6789', null],
    ['(022) 2345-6789', null],
    ['abc', 'Phone number can only contain digits, spaces, brackets, "-" and a leading "+"'],
    ['98765x43210', 'Phone number can only contain digits, spaces, brackets, "-" and a leading "+"'],
    ['98+7654321', 'Phone number can only contain digits, spaces, brackets, "-" and a leading "+"'],
    ['12345', 'Phone number must have 8 to 15 digits'],
    ['1234567890123456', 'Phone number must have 8 to 15 digits'],
  ])('phone %j', (text, want) => {
    expect(phoneProblem(text)).toBe(want);
  });

  it('FSSAI number: 14 digits or nothing', () => {
    expect(fssaiProblem('')).toBeNull();
    expect(fssaiProblem('12345678901234')).toBeNull();
    expect(fssaiProblem('1234')).toBe('Invalid FSSAI number (must be 14 digits)');
  });

  it("the wizard's restaurant step names the first field at fault, in the screen's order", () => {
    const r = { restaurantName: 'Spice Garden', address: '', phone: '', gstNumber: '', fssaiNumber: '' };
    expect(restaurantProblem(r)).toBeNull();
    expect(restaurantProblem({ ...r, restaurantName: ' ' })).toEqual({ field: 'restaurantName', text: 'Restaurant name is required' });
    expect(restaurantProblem({ ...r, phone: 'abc', gstNumber: '12345' })?.field).toBe('phone');
    expect(restaurantProblem({ ...r, gstNumber: '12345' })).toEqual({ field: 'gstNumber', text: FORMAT });
    expect(restaurantProblem({ ...r, fssaiNumber: '99' })?.field).toBe('fssaiNumber');
  });
});
