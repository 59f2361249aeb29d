import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyRecoveryKey, saveRecoveryKeyToFile } from '@/features/setup/recovery-key-actions';
import { accountError, accountProblem, buildSetupInput, pinInput, type AccountFields } from '@/features/setup/wizard-rules';
import { notify } from '@/lib/notify';
import { installFakeBridge, removeBridge } from './fake-bridge';

const good: AccountFields = {
  displayName: 'Asha',
  username: 'asha_1',
  password: 'Secret12',
  confirmPassword: 'Secret12',
  pin: '1234',
  managerPin: '987654',
};

describe('set-up wizard checks', () => {
  it.each<[Partial<AccountFields>, string | null]>([
    [{}, null],
    [{ displayName: '  ', username: 'a' }, 'Display name is required'],
    [{ username: ' ab ' }, 'Username must be at least 3 characters'],
    [{ username: 'chef.one' }, 'Username can only contain letters, numbers, and underscores'],
    // The back end's password rules, in its order and words.
    [{ password: 'Short1a', confirmPassword: 'Short1a' }, 'Password must be at least 8 characters'],
    [{ password: 'simple1', confirmPassword: 'simple1' }, 'Password must be at least 8 characters'],
    [{ password: 'lower123', confirmPassword: 'lower123' }, 'Password must contain at least one uppercase letter'],
    [{ password: 'UPPER123', confirmPassword: 'UPPER123' }, 'Password must contain at least one lowercase letter'],
    [{ password: 'NoDigits', confirmPassword: 'NoDigits' }, 'Password must contain at least one number'],
    [{ password: 'Ünïcödé1', confirmPassword: 'Ünïcödé1' }, 'Password must contain at least one uppercase letter'],
    [{ confirmPassword: 'Secret13' }, 'Passwords do not match'],
    [{ pin: '123' }, 'PIN must be 4-6 digits'],
    [{ managerPin: '1234567' }, 'Manager PIN must be 4-6 digits'],
  ])('%j gives %s', (change, error) => {
    expect(accountError({ ...good, ...change })).toBe(error);
  });

  it.each<[Partial<AccountFields>, keyof AccountFields]>([
    [{ displayName: ' ' }, 'displayName'],
    [{ username: 'a-b' }, 'username'],
    [{ password: 'secret12', confirmPassword: 'secret12' }, 'password'],
    [{ confirmPassword: '' }, 'confirmPassword'],
    [{ pin: '' }, 'pin'],
    [{ managerPin: '12' }, 'managerPin'],
  ])('%j is told under the field %s', (change, field) => {
    expect(accountProblem({ ...good, ...change })?.field).toBe(field);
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

describe('keeping the recovery key', () => {
  const KEY = 'ABCD1234EFGH5678IJKL9012';
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    removeBridge();
  });

  function toasts() {
    return {
      success: vi.spyOn(notify, 'success').mockImplementation(() => 0),
      error: vi.spyOn(notify, 'error').mockImplementation(() => 0),
    };
  }

  it.each<[string, Clipboard | undefined, boolean]>([
    ['a successful write', { writeText: () => Promise.resolve() } as unknown as Clipboard, true],
    ['a refused write', { writeText: () => Promise.reject(new Error('Document is not focused.')) } as unknown as Clipboard, false],
    ['no clipboard at all', undefined, false],
  ])('reports a copy as done only after %s', async (_name, clipboard, copied) => {
    vi.stubGlobal('navigator', { ...navigator, clipboard });
    const { error } = toasts();
    expect(await copyRecoveryKey(KEY)).toBe(copied);
    expect(error).toHaveBeenCalledTimes(copied ? 0 : 1);
    if (!copied) expect(error.mock.calls[0][0]).toBe('Failed to copy recovery key');
  });

  it.each<[string, (cmd: string) => unknown, string[], [string, string?] | null]>([
    ['a cancelled dialog does nothing', () => null, [], null],
    ['a chosen path saves the key there', (cmd) => (cmd === 'plugin:dialog|save' ? '/home/owner/key.txt' : null), ['/home/owner/key.txt'], ['success', 'Recovery key saved to file']],
    [
      'a refused write shows the error',
      (cmd) => (cmd === 'plugin:dialog|save' ? '/ro/key.txt' : Promise.reject('Failed to write recovery key file: read-only')),
      ['/ro/key.txt'],
      ['error', 'Failed to write recovery key file: read-only'],
    ],
    [
      'a dialog that fails is a failure, not a cancel',
      (cmd) => (cmd === 'plugin:dialog|save' ? Promise.reject('Command plugin:dialog|save not allowed by ACL') : null),
      [],
      ['error', 'Command plugin:dialog|save not allowed by ACL'],
    ],
  ])('save to file: %s', async (_name, answer, savedTo, toast) => {
    const host = installFakeBridge(answer);
    const { success, error } = toasts();
    await saveRecoveryKeyToFile(KEY);
    expect(host.calls.find((c) => c.cmd === 'plugin:dialog|save')?.args).toEqual({
      title: 'Save Recovery Key',
      defaultPath: 'tavolyn-recovery-key.txt',
      filters: [{ name: 'Text File', extensions: ['txt'] }],
    });
    expect(host.commandCalls()).toEqual(
      savedTo.map((filePath) => ({ cmd: 'save_recovery_key_file', args: { filePath, recoveryKey: KEY } })),
    );
    if (toast === null) {
      expect(success).not.toHaveBeenCalled();
      expect(error).not.toHaveBeenCalled();
    } else if (toast[0] === 'success') {
      expect(success).toHaveBeenCalledWith(toast[1]);
      expect(error).not.toHaveBeenCalled();
    } else {
      expect(error).toHaveBeenCalledWith('Failed to save file', { description: toast[1] });
      expect(success).not.toHaveBeenCalled();
    }
  });
});
