import { afterEach, describe, expect, it } from 'vitest';
import { restoreChosenBackup, uploadBackup } from '@/features/setup/backup-restore';
import { installFakeBridge, removeBridge } from './fake-bridge';

// A host that stages what it is sent as the back end does: a part must start where the file ends.
function stagingHost() {
  let staged = new Uint8Array(0);
  const host = installFakeBridge((cmd, args) => {
    if (cmd === 'stage_backup_upload') {
      const offset = Number(args.offset);
      if (offset !== (offset === 0 ? 0 : staged.length)) throw 'The upload of the backup was interrupted: choose the file again';
      const part = Uint8Array.from(atob(String(args.bytes)), (c) => c.charCodeAt(0));
      const next = new Uint8Array(offset + part.length);
      next.set(staged.subarray(0, offset));
      next.set(part, offset);
      staged = next;
      return staged.length;
    }
    if (cmd === 'restore_backup_at_setup') return 'Old Kitchen';
    return null;
  });
  return { host, staged: () => staged };
}

describe('restore of a backup at set-up', () => {
  afterEach(removeBridge);

  // Parts of 4 bytes here, so that every edge of a part is a few bytes away.
  it.each([
    ['an empty file', 0, [0]],
    ['one byte', 1, [0]],
    ['exactly one part', 4, [0]],
    ['two parts and a byte', 9, [0, 4, 8]],
  ])('uploads %s in order, whole', async (_name, size, offsets) => {
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 31 + 7) % 256);
    const { host, staged } = stagingHost();
    const shares: number[] = [];
    await uploadBackup(new File([bytes], 'b.db'), (s) => shares.push(s), 4);
    expect(staged()).toEqual(bytes);
    expect(host.commandCalls().map((c) => c.args.offset)).toEqual(offsets);
    expect(shares.at(-1)).toBe(1);
  });

  it('restores the uploaded file with the PIN once it is whole, and answers with the restaurant', async () => {
    const { host } = stagingHost();
    const name = await restoreChosenBackup({ kind: 'file', file: new File([new Uint8Array([1, 2, 3])], 'b.db'), name: 'b.db' }, '97531');
    expect(name).toBe('Old Kitchen');
    expect(host.commandCalls().map((c) => c.cmd)).toEqual(['stage_backup_upload', 'restore_backup_at_setup']);
    expect(host.commandCalls().at(-1)?.args).toEqual({ managerPin: '97531', backupPath: null });
  });

  // A refused attempt leaves the file staged on the back end: the next one sends nothing again, unless another
  // file was chosen or the staged one is gone.
  it('uploads a file once across refused attempts, and afresh for another file or one no longer staged', async () => {
    const answers = ['Invalid manager PIN', 'Old Kitchen', 'Invalid manager PIN', 'No backup file was uploaded', 'Old Kitchen'];
    const host = installFakeBridge((cmd, args) => {
      if (cmd === 'stage_backup_upload') return Number(args.offset) + 3;
      const answer = answers.shift();
      if (answer !== 'Old Kitchen') throw answer;
      return answer;
    });
    const sent = () => host.commandCalls().map((c) => c.cmd.replace('stage_backup_upload', 'upload').replace('restore_backup_at_setup', 'restore'));
    const staged = { file: null as File | null };
    const first = { kind: 'file' as const, file: new File([new Uint8Array([1, 2, 3])], 'a.db'), name: 'a.db' };
    await expect(restoreChosenBackup(first, '1111', undefined, staged)).rejects.toBe('Invalid manager PIN');
    await expect(restoreChosenBackup(first, '97531', undefined, staged)).resolves.toBe('Old Kitchen');
    expect(sent()).toEqual(['upload', 'restore', 'restore']);

    const other = { kind: 'file' as const, file: new File([new Uint8Array([4, 5, 6])], 'b.db'), name: 'b.db' };
    host.calls.length = 0;
    await expect(restoreChosenBackup(other, '1111', undefined, staged)).rejects.toBe('Invalid manager PIN');
    await expect(restoreChosenBackup(other, '97531', undefined, staged)).resolves.toBe('Old Kitchen');
    expect(sent()).toEqual(['upload', 'restore', 'restore', 'upload', 'restore']);
  });

  it("hands the desktop dialog's path to the back end without uploading anything", async () => {
    const { host } = stagingHost();
    await restoreChosenBackup({ kind: 'path', path: '/media/usb/pos_backup_x.db', name: 'pos_backup_x.db' }, '1234');
    expect(host.commandCalls()).toEqual([
      { cmd: 'restore_backup_at_setup', args: { managerPin: '1234', backupPath: '/media/usb/pos_backup_x.db' } },
    ]);
  });
});
