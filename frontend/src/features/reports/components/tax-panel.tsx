// The Tax/GST tab's GSTR-1 files for the chosen range: the review workbook and the upload
// file. Only a GST restaurant files GSTR-1.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { notify } from '@/lib/notify';
import { NO_SUPPLY_STATE, supplyState, supplyStateText } from '@/lib/gst-state';
import { useSettings } from '@/lib/settings';
import { reportApi } from '../api';
import { exportGstr1ToExcel, exportGstr1ToJson } from '../export/gstr1';

export function TaxPanel({ startDate, endDate }: { startDate: string; endDate: string }) {
  const settings = useSettings().data;
  const [running, setRunning] = useState<'excel' | 'json' | null>(null);
  if ((settings?.taxRegime ?? 'india_gst') !== 'india_gst') return null;

  const state = supplyState(settings?.stateCode, settings?.gstNumber);
  const run = async (format: 'excel' | 'json') => {
    // The portal refuses a return without a place of supply: say what to set instead of writing one.
    if (!state) {
      notify.error(NO_SUPPLY_STATE);
      return;
    }
    setRunning(format);
    try {
      const data = await reportApi.getGstr1Data(startDate, endDate);
      const saved = format === 'excel' ? exportGstr1ToExcel(data, settings?.stateCode) : exportGstr1ToJson(data, settings?.stateCode);
      notify.success(format === 'excel' ? 'GSTR-1 exported to Excel' : 'GSTR-1 exported as JSON (GSTN format)');
      await saved;
    } catch (error) {
      console.error('GSTR-1 export failed:', error);
      const text = error instanceof Error && error.message === NO_SUPPLY_STATE ? NO_SUPPLY_STATE : null;
      notify.error(text ?? (format === 'excel' ? 'Failed to export GSTR-1' : 'Failed to export GSTR-1 JSON'));
    } finally {
      setRunning(null);
    }
  };

  return (
    <section className="flex flex-wrap items-center gap-2 rounded-md border p-3" data-testid="tax-panel">
      <p className="w-full text-sm text-muted-foreground">Place of supply: {state ? supplyStateText(state) : 'not set'}</p>
      {!state && (
        <p role="alert" className="w-full text-sm text-destructive">
          {NO_SUPPLY_STATE}
        </p>
      )}
      <Button variant="outline" className="h-11" disabled={running !== null} onClick={() => void run('excel')}>
        {running === 'excel' ? 'Exporting...' : 'Export GSTR-1 (Excel)'}
      </Button>
      <Button variant="outline" className="h-11" disabled={running !== null} onClick={() => void run('json')}>
        {running === 'json' ? 'Exporting...' : 'Export GSTR-1 (JSON)'}
      </Button>
    </section>
  );
}
