import { beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({
  success: vi.fn(),
  error: vi.fn(),
  warning: vi.fn(),
  info: vi.fn(),
  loading: vi.fn(),
  dismiss: vi.fn(),
  promise: vi.fn(),
}));
vi.mock('sonner', () => ({ toast }));

import { notify } from '@/lib/notify';

beforeEach(() => Object.values(toast).forEach((f) => f.mockReset()));

describe('notify', () => {
  it.each(['success', 'error', 'warning', 'info'] as const)('%s stays 4 seconds and is dismissible unless told otherwise', (kind) => {
    notify[kind]('Saved');
    expect(toast[kind]).toHaveBeenCalledWith('Saved', expect.objectContaining({ duration: 4000, dismissible: true }));
  });

  it('passes duration, description, id and action through', () => {
    const onClick = vi.fn();
    notify.error('Print failed', { duration: 3000, description: 'Paper out', id: 'print', dismissible: false, action: { label: 'Retry', onClick } });
    const options = toast.error.mock.calls[0][1];
    expect(options).toMatchObject({ duration: 3000, description: 'Paper out', id: 'print', dismissible: false });
    options.action.onClick();
    expect(options.action.label).toBe('Retry');
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('loading stays until dismissed; dismiss without an id removes all', () => {
    notify.loading('Syncing...');
    expect(toast.loading.mock.calls[0][1].duration).toBe(Infinity);
    notify.dismiss();
    expect(toast.dismiss).toHaveBeenCalledWith(undefined);
  });

  it('promise shows the texts and hands back the outcome', async () => {
    const texts = { loading: 'Saving', success: 'Saved', error: 'Failed' };
    await expect(notify.promise(Promise.resolve(5), texts)).resolves.toBe(5);
    await expect(notify.promise(Promise.reject('boom'), texts)).rejects.toBe('boom');
    expect(toast.promise).toHaveBeenCalledWith(expect.any(Promise), texts);
  });
});
