// The financial archive through the browser host, which has no save dialog: the export
// file goes only into a folder the owner set in the settings.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { chromium, host, querySql, runSql, sessionToken, signIn } from './billing-fixture.mjs';

const archive = (page, exportPath) =>
  sessionToken(page).then((token) =>
    page.evaluate(
      (args) => window.__TAVOLYN_BRIDGE__.invoke('archive_financial_data', args).then(() => 'archived', (e) => String(e)),
      { token, cutoffDate: '2019-01-01', exportPath },
    ),
  );

describe('financial archive in the browser host', () => {
  it('writes inside the configured backup folder and nowhere else', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const backups = mkdtempSync(join(tmpdir(), 'tavolyn-backups-'));
    const elsewhere = mkdtempSync(join(tmpdir(), 'tavolyn-elsewhere-'));
    t.after(() => [backups, elsewhere].forEach((d) => rmSync(d, { recursive: true, force: true })));
    runSql(h.dataDir, "INSERT INTO orders (id, order_number, created_at) VALUES ('o-2018', 'B-2018', '2018-05-01 12:00:00')");
    const { page, context } = await signIn(h);

    assert.equal(await archive(page, join(backups, 'archive.json')), 'Failed to write export file: set a backup folder or an export folder in the settings first');
    runSql(h.dataDir, `UPDATE settings SET backup_folder_path = '${backups}' WHERE id = 1`);
    assert.equal(
      await archive(page, join(elsewhere, 'archive.json')),
      'Failed to write export file: the file must be inside the backup folder or the export folder set in the settings',
    );
    assert.deepEqual(readdirSync(elsewhere), []);
    assert.equal(await archive(page, join(backups, 'archive.json')), 'archived');
    assert.ok(existsSync(join(backups, 'archive.json')));
    assert.equal(JSON.parse(querySql(h.dataDir, "SELECT COUNT(*) AS n FROM orders WHERE id = 'o-2018'"))[0].n, 0);
    await context.close();
  });
});
