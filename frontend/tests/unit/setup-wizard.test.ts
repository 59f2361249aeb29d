import { describe, expect, it } from 'vitest';
import { accountError, buildSetupInput, pinInput, type AccountFields } from '@/features/setup/wizard-rules';

const good: AccountFields = {
  displayName: 'Asha',
  username: 'asha_1',
  password: 'secret',
  confirmPassword: 'secret',
  pin: '1234',
  managerPin: '987654',
};

describe('set-up wizard checks', () => {
  it.each<[Partial<AccountFields>, string | null]>([
    [{}, null],
    [{ displayName: '  ', username: 'a' }, 'Display name is required'],
    [{ username: ' ab ' }, 'Username must be at least 3 characters'],
    [{ username: 'chef.one' }, 'Username can only contain letters, numbers, and underscores'],
    [{ password: 'short', confirmPassword: 'short' }, 'Password must be at least 6 characters'],
    [{ confirmPassword: 'secreT' }, 'Passwords do not match'],
    [{ pin: '123' }, 'PIN must be 4-6 digits'],
    [{ managerPin: '1234567' }, 'Manager PIN must be 4-6 digits'],
  ])('%j gives %s', (change, error) => {
    expect(accountError({ ...good, ...change })).toBe(error);
  });

  it('keeps only digits in a PIN field, six at most', () => {
    expect(pinInput('12ab 3-4567')).toBe('123456');
  });

  it('trims the texts, leaves out the empty optional ones and sends secrets as typed', () => {
    const input = buildSetupInput(
      { restaurantName: ' Spice ', address: '  ', phone: ' 98 ', gstNumber: '', fssaiNumber: '' },
      { ...good, username: ' Asha_1 ', password: ' pass word ' },
      false,
      '   ',
    );
    expect(input).toEqual({
      restaurantName: 'Spice',
      phone: '98',
      displayName: 'Asha',
      username: 'Asha_1',
      password: ' pass word ',
      pin: '1234',
      managerPin: '987654',
      keepSampleData: false,
    });
  });
});
