import { describe, expect, it } from 'vitest';
import { barSyncHistory } from '@/features/reports/export/by-report';
import { setSessionTokenSource } from '@/lib/session-token';
import { installFakeBridge } from './fake-bridge';
import type { BarTransferItemMapping, BarTransferSyncLog } from '@/lib/bindings';
import { matchesMappingSearch, sizesByStockItem } from '@/features/bar/components/all-item-mappings-dialog';
import { filterSyncLogs, matchesTransferSearch, syncCounters } from '@/features/bar/components/bar-sync-report-panel';

const log = (phpTransferId: number, status: string, syncedAt: string, itemsProcessed = 1): BarTransferSyncLog => ({
  id: `log-${phpTransferId}`,
  phpTransferId,
  transferDate: null,
  itemsProcessed,
  itemsSkipped: 0,
  status,
  errorMessage: null,
  syncedAt,
});

const mapping = (id: string, size: string | null, stock: string | null, extra: Partial<BarTransferItemMapping> = {}): BarTransferItemMapping => ({
  id,
  phpItemId: Number(id.replace(/\D/g, '')) || 1,
  phpItemName: `Item ${id}`,
  phpItemBarcode: null,
  phpItemSize: size,
  phpBrandName: null,
  localStockItemId: stock,
  localStockItemName: stock ? `Stock ${stock}` : null,
  autoCreated: false,
  lastSyncedAt: null,
  createdAt: '2025-03-01 10:00:00',
  updatedAt: '2025-03-01 10:00:00',
  ...extra,
});

describe('bar sync report filters', () => {
  it('reads a leading number as an exact transfer id and other text as part of one', () => {
    const cases: [string, number[]][] = [
      ['12', [12]],
      ['1a', [1]],
      ['a1', []],
      [' +12', [12]],
      ['2', [2]],
      ['', [1, 2, 12, 112]],
    ];
    const ids = [1, 2, 12, 112];
    for (const [search, kept] of cases) {
      expect(ids.filter((id) => matchesTransferSearch({ phpTransferId: id }, search)), search).toEqual(kept);
    }
  });

  it('keeps the period by the synced date and counts what passes', () => {
    const logs = [
      log(1, 'completed', '2025-03-01 00:10:00', 3),
      log(2, 'failed', '2025-03-02 23:59:00', 0),
      log(3, 'completed', '2025-03-03 00:00:01', 4),
      log(4, 'completed', '2025-02-28 23:59:59', 9),
    ];
    const kept = filterSyncLogs(logs, '2025-03-01', '2025-03-02', 'all', '');
    expect(kept.map((l) => l.phpTransferId)).toEqual([1, 2]);
    expect(syncCounters(kept)).toEqual({ total: 2, completed: 1, failed: 1, items: 3, rate: 50 });
    expect(filterSyncLogs(logs, '2025-03-01', '2025-03-03', 'failed', '').map((l) => l.phpTransferId)).toEqual([2]);
    expect(syncCounters([])).toEqual({ total: 0, completed: 0, failed: 0, items: 0, rate: 0 });
    expect(syncCounters([log(1, 'completed', ''), log(2, 'completed', ''), log(3, 'failed', '')]).rate).toBe(67);
  });
});

describe('all item mappings dialog', () => {
  it('holds each stock item to the first size linked to it', () => {
    const sizes = sizesByStockItem([
      mapping('m1', null, 'stk-a'),
      mapping('m2', ' 750 ', 'stk-a'),
      mapping('m3', '1000', 'stk-a'),
      mapping('m4', '', 'stk-b'),
      mapping('m5', '1000', null),
    ]);
    expect([...sizes.entries()]).toEqual([['stk-a', '750']]);
  });

  it('searches names, brands, barcodes and the linked stock item', () => {
    const m = mapping('m1', '750', 'stk-a', { phpBrandName: 'Islay Co', phpItemBarcode: '8901' });
    expect(['islay', '890', 'stock STK-A', '  ITEM m1 ', ''].map((q) => matchesMappingSearch(m, q))).toEqual([true, true, true, true, true]);
    expect(matchesMappingSearch(m, 'vodka')).toBe(false);
  });
});

describe('bar sync history export', () => {
  it('reads every log, keeps the range and reads items only of logs that booked some', async () => {
    setSessionTokenSource(() => 'tok');
    const logs = [log(9, 'completed', '2025-03-02 10:00:00', 2), log(8, 'failed', '2025-03-01 09:00:00', 0), log(1, 'completed', '2024-12-01 10:00:00', 3)];
    const bridge = installFakeBridge((cmd) => (cmd === 'get_bar_transfer_sync_logs' ? logs : []));
    const history = await barSyncHistory('2025-03-01', '2025-03-31');
    expect(history.logs.map((l) => l.log.phpTransferId)).toEqual([9, 8]);
    expect(bridge.calls.map((c) => [c.cmd, c.args.limit ?? c.args.phpTransferId])).toEqual([
      ['get_bar_transfer_sync_logs', -1],
      ['get_bar_transfer_sync_log_items', 9],
    ]);
  });
});
