// "Import Opening Stock": a CSV file read, checked row by row, previewed, and its good rows
// sent in one import. The back end checks them again and takes all or nothing.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Check, Download, X } from '@/components/ui/icons';
import type { OpeningStockImportResult } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { counted } from '@/lib/format';
import { useImportOpeningStock } from '../hooks/use-stock';
import { OPENING_STOCK_TEMPLATE, checkOpeningRows, fixed2, parseOpeningStockCsv, type ParsedOpeningRow } from '../stock-rules';

type Step = 'upload' | 'preview' | 'done';

function downloadTemplate() {
  const url = URL.createObjectURL(new Blob([OPENING_STOCK_TEMPLATE], { type: 'text/csv' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = 'opening_stock_template.csv';
  a.click();
  URL.revokeObjectURL(url);
}

export function OpeningStockImportDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [step, setStep] = useState<Step>('upload');
  const [fileName, setFileName] = useState('');
  const [rows, setRows] = useState<ParsedOpeningRow[]>([]);
  const [result, setResult] = useState<OpeningStockImportResult | null>(null);
  const importRows = useImportOpeningStock();
  const good = rows.filter((r) => r.errors.length === 0);
  const bad = rows.filter((r) => r.errors.length > 0);

  const close = () => {
    setStep('upload');
    setFileName('');
    setRows([]);
    setResult(null);
    onClose();
  };
  const choose = async (file: File | undefined) => {
    if (!file) return;
    if (!file.name.endsWith('.csv')) return notify.error('Please upload a CSV file');
    setFileName(file.name);
    const parsed = parseOpeningStockCsv(await file.text());
    if (parsed.length === 0) return notify.error('No data rows found. Check the CSV format.');
    setRows(checkOpeningRows(parsed));
    setStep('preview');
  };
  const submit = async () => {
    if (good.length === 0) return notify.error('No valid rows to import');
    try {
      setResult(await importRows.mutateAsync(good.map((r) => r.row)));
      setStep('done');
    } catch (e) {
      notify.error('Import failed', { description: errorMessage(e) || 'Unknown error' });
    }
  };
  const cell = (text: string | null | undefined, required = false) => (text ? text : required ? <span className="text-destructive">empty</span> : '—');

  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-h-[90vh] max-w-4xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Import Opening Stock</DialogTitle>
          <DialogDescription className="sr-only">Opening stock for many items from one CSV file</DialogDescription>
        </DialogHeader>
        <ol className="flex gap-2 text-sm" aria-label="Steps">
          {(['upload', 'preview', 'done'] as const).map((s) => (
            <li key={s} aria-current={step === s ? 'step' : undefined} className={step === s ? 'font-semibold' : 'text-muted-foreground'}>
              {s === 'upload' ? 'Upload' : s === 'preview' ? 'Preview' : 'Done'}
            </li>
          ))}
        </ol>
        {step === 'upload' && (
          <div className="space-y-3">
            <p className="text-sm">Upload a CSV file to set initial stock quantities for multiple items at once. Only allowed before any stock movements have been recorded.</p>
            <p className="text-sm text-muted-foreground">Required columns: name, unit, quantity, cost_per_unit</p>
            <Button variant="outline" className="h-11" onClick={downloadTemplate}>
              <Download className="h-4 w-4" /> Download Template
            </Button>
            <label className="flex h-24 cursor-pointer items-center justify-center rounded-md border-2 border-dashed text-sm text-muted-foreground">
              {fileName || 'Click to select CSV file'}
              <input type="file" accept=".csv" className="sr-only" aria-label="Click to select CSV file" onChange={(e) => void choose(e.target.files?.[0])} />
            </label>
            <DialogFooter>
              <Button variant="outline" className="h-11" onClick={close}>
                Cancel
              </Button>
            </DialogFooter>
          </div>
        )}
        {step === 'preview' && (
          <div className="space-y-3">
            <div className="flex flex-wrap items-center gap-2">
              <Badge variant="secondary">{counted(rows.length, 'row')}</Badge>
              <Badge className="bg-green-600">{good.length} valid</Badge>
              {bad.length > 0 && <Badge variant="destructive">{bad.length} errors</Badge>}
              <span className="text-sm text-muted-foreground">{fileName}</span>
            </div>
            {bad.length > 0 && (
              <div className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-800 dark:bg-red-900/20 dark:text-red-200" role="alert">
                <p className="font-medium">Rows with errors will be skipped</p>
                <ul>
                  {bad.map((r) => (
                    <li key={r.line}>
                      Row {r.line}: {r.errors.join(', ')}
                    </li>
                  ))}
                </ul>
              </div>
            )}
            <div className="overflow-x-auto">
              <table className="w-full text-sm">
                <thead>
                  <tr className="border-b text-left">
                    {['#', 'Name', 'SKU', 'Unit', 'Qty', 'Cost/Unit', 'Location', 'Batch', 'Expiry', ''].map((h) => (
                      <th key={h} className="p-2">
                        {h}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.map(({ line, row, errors }) => (
                    <tr key={line} className={errors.length ? 'border-b bg-red-50 dark:bg-red-900/10' : 'border-b'}>
                      <td className="p-2">{line}</td>
                      <td className="p-2">{cell(row.name, true)}</td>
                      <td className="p-2">{cell(row.sku)}</td>
                      <td className="p-2">{cell(row.unitName, true)}</td>
                      <td className="p-2">{row.quantity}</td>
                      <td className="p-2">{row.costPerUnit}</td>
                      <td className="p-2">{cell(row.locationName)}</td>
                      <td className="p-2">{cell(row.batchNumber)}</td>
                      <td className="p-2">{cell(row.batchExpiryDate)}</td>
                      <td className="p-2">{errors.length ? <X className="h-4 w-4 text-destructive" aria-label="Has errors" /> : <Check className="h-4 w-4 text-green-600" aria-label="Valid" />}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <DialogFooter>
              <Button
                variant="outline"
                className="h-11"
                onClick={() => {
                  setRows([]);
                  setFileName('');
                  setStep('upload');
                }}
              >
                Back
              </Button>
              <Button className="h-11" disabled={good.length === 0 || importRows.isPending} onClick={submit}>
                {importRows.isPending ? 'Importing...' : `Import ${good.length} Item${good.length === 1 ? '' : 's'}`}
              </Button>
            </DialogFooter>
          </div>
        )}
        {step === 'done' && result && (
          <div className="space-y-3">
            {result.success ? (
              <>
                <p className="text-lg font-semibold text-green-700">Import Complete</p>
                <p>{counted(result.imported, 'item')} imported</p>
                <p>Total value: {fixed2(result.totalValue)}</p>
              </>
            ) : (
              <p className="text-lg font-semibold text-destructive">Import Failed</p>
            )}
            {result.errors.length > 0 && (
              <div className="text-sm">
                <p className="font-medium">Backend errors:</p>
                {result.errors.map((e) => (
                  <p key={e}>{e}</p>
                ))}
              </div>
            )}
            <DialogFooter>
              <Button className="h-11" onClick={close}>
                Close
              </Button>
            </DialogFooter>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
