// A new reconciliation: the report file read and mapped here, then the session created, its
// rows imported and the matching run, one call after the other.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { Field, selectClass } from '@/components/ui/field';
import { Upload } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useCreateReconciliation, useImportPayoutRows, useRunMatching } from '../hooks/recon-queries';
import {
  MAPPING_SLOTS,
  UNSET_COLUMN,
  detectPayoutPlatform,
  emptyMapping,
  filterValidPayoutRows,
  mapManualPayoutRows,
  mapPlatformPayoutRows,
  parsePayoutCsv,
  toPayoutRowInput,
  type ManualMapping,
  type MappedPayoutRow,
} from '../payout-csv';

type Step = 'upload' | 'mapping' | 'preview' | 'importing';
type Platform = 'zomato' | 'swiggy' | 'generic';

const PREVIEW_ROWS = 20;

export function ReconWizard({ onDone, onCancel }: { onDone: (id: string) => void; onCancel: () => void }) {
  const [step, setStep] = useState<Step>('upload');
  const [platform, setPlatform] = useState<Platform>('zomato');
  const [startDate, setStartDate] = useState('');
  const [endDate, setEndDate] = useState('');
  const [fileName, setFileName] = useState('');
  const [headers, setHeaders] = useState<string[]>([]);
  const [parsed, setParsed] = useState<Record<string, string>[]>([]);
  const [mapping, setMapping] = useState<ManualMapping>(emptyMapping);
  const [valid, setValid] = useState<MappedPayoutRow[]>([]);
  const [skipped, setSkipped] = useState(0);
  const create = useCreateReconciliation();
  const importRows = useImportPayoutRows();
  const match = useRunMatching();

  const choose = async (file: File) => {
    setFileName(file.name);
    const { headers: h, rows } = parsePayoutCsv(await file.text());
    setHeaders(h);
    setParsed(rows);
    const detected = detectPayoutPlatform(h);
    const effective: Platform = detected === 'generic' ? platform : detected;
    if (detected !== 'generic' && detected !== platform) {
      setPlatform(detected);
      notify.info(`Auto-detected platform: ${detected}`, { description: 'Platform selection updated to match your file.' });
    }
    if (effective === 'generic') {
      setMapping(emptyMapping());
      setStep('mapping');
      return;
    }
    const result = filterValidPayoutRows(mapPlatformPayoutRows(rows, effective));
    setValid(result.valid);
    setSkipped(result.skipped);
    setStep('preview');
  };

  const continueMapping = () => {
    const result = filterValidPayoutRows(mapManualPayoutRows(parsed, mapping));
    setValid(result.valid);
    setSkipped(parsed.length - result.valid.length);
    setStep('preview');
  };

  const runImport = async () => {
    if (!startDate || !endDate) {
      notify.error('Please select a date range before importing.');
      return;
    }
    setStep('importing');
    try {
      const session = await create.mutateAsync({ platform, startDate, endDate, filename: fileName || `${platform}_payout.csv` });
      await importRows.mutateAsync({ id: session.id, rows: valid.map(toPayoutRowInput) });
      await match.mutateAsync(session.id);
      onDone(session.id);
    } catch (e) {
      notify.error('Import failed', { description: errorMessage(e) });
      setStep('preview');
    }
  };

  if (step === 'importing') {
    return (
      <div className="flex flex-col items-center gap-3 py-16 text-muted-foreground">
        <Spinner />
        <p>Importing rows and running matching...</p>
      </div>
    );
  }

  if (step === 'mapping') {
    const ready = mapping.orderId !== UNSET_COLUMN && mapping.orderAmount !== UNSET_COLUMN && mapping.payoutAmount !== UNSET_COLUMN;
    const cell = (row: Record<string, string>, column: string) => (column === UNSET_COLUMN || !row[column] ? '—' : row[column]);
    return (
      <div className="space-y-4">
        <p className="text-sm text-muted-foreground">Map the columns from your CSV file to the required fields.</p>
        <div className="grid gap-3 sm:grid-cols-2">
          {MAPPING_SLOTS.map(({ slot, label, required }) => (
            <Field key={slot} id={`recon-map-${slot}`} label={label}>
              <select
                id={`recon-map-${slot}`}
                className={selectClass}
                value={mapping[slot] === UNSET_COLUMN && required ? '' : mapping[slot]}
                onChange={(e) => setMapping((m) => ({ ...m, [slot]: e.target.value }))}
              >
                <option value="" disabled>
                  Select column...
                </option>
                {!required && <option value={UNSET_COLUMN}>-- None --</option>}
                {headers.map((h) => (
                  <option key={h} value={h}>
                    {h}
                  </option>
                ))}
              </select>
            </Field>
          ))}
        </div>
        <div>
          <h3 className="mb-2 text-sm font-medium">Preview (first 3 rows)</h3>
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>Order ID</TableHead>
                <TableHead>Order Amount</TableHead>
                <TableHead>Payout Amount</TableHead>
                <TableHead>Commission</TableHead>
                <TableHead>Order Date</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {parsed.slice(0, 3).map((row, i) => (
                <TableRow key={i}>
                  <TableCell>{cell(row, mapping.orderId)}</TableCell>
                  <TableCell>{cell(row, mapping.orderAmount)}</TableCell>
                  <TableCell>{cell(row, mapping.payoutAmount)}</TableCell>
                  <TableCell>{cell(row, mapping.commission)}</TableCell>
                  <TableCell>{cell(row, mapping.orderDate)}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </div>
        <div className="flex justify-between">
          <Button variant="outline" className="h-11" onClick={() => setStep('upload')}>
            Back
          </Button>
          <Button className="h-11" disabled={!ready} onClick={continueMapping}>
            Continue to Preview
          </Button>
        </div>
      </div>
    );
  }

  if (step === 'preview') {
    const totalPayout = valid.reduce((s, r) => s + r.payoutAmount, 0);
    const totalCommission = valid.reduce((s, r) => s + r.commissionAmount, 0);
    const cards: [string, string][] = [
      ['Valid rows', String(valid.length)],
      ['Skipped rows', String(skipped)],
      ['Total payout', formatCurrency(totalPayout)],
      ['Total commission', formatCurrency(totalCommission)],
    ];
    return (
      <div className="space-y-4">
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
          {cards.map(([label, value]) => (
            <Card key={label}>
              <CardContent className="p-4">
                <div className="text-xs text-muted-foreground">{label}</div>
                <div className="text-lg font-semibold" data-testid={`preview-${label.toLowerCase().replace(' ', '-')}`}>
                  {value}
                </div>
              </CardContent>
            </Card>
          ))}
        </div>
        <Table>
          <TableHeader>
            <TableRow>
              <TableHead>Order ID</TableHead>
              <TableHead>Date</TableHead>
              <TableHead className="text-right">Amount</TableHead>
              <TableHead className="text-right">Commission</TableHead>
              <TableHead className="text-right">Payout</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {valid.slice(0, PREVIEW_ROWS).map((r) => (
              <TableRow key={r.rowNumber}>
                <TableCell>{r.platformOrderId}</TableCell>
                <TableCell>{r.orderDate || '—'}</TableCell>
                <TableCell className="text-right">{formatCurrency(r.orderAmount)}</TableCell>
                <TableCell className="text-right">{formatCurrency(r.commissionAmount)}</TableCell>
                <TableCell className="text-right">{formatCurrency(r.payoutAmount)}</TableCell>
              </TableRow>
            ))}
            {valid.length > PREVIEW_ROWS && (
              <TableRow>
                <TableCell colSpan={5} className="text-center text-muted-foreground">
                  ... and {valid.length - PREVIEW_ROWS} more rows
                </TableCell>
              </TableRow>
            )}
          </TableBody>
        </Table>
        <div className="flex justify-between">
          <Button variant="outline" className="h-11" onClick={() => setStep('upload')}>
            Back
          </Button>
          <Button className="h-11" disabled={valid.length === 0} onClick={() => void runImport()}>
            Import &amp; Run Matching
          </Button>
        </div>
      </div>
    );
  }

  return (
    <div className="space-y-4">
      <div className="grid gap-3 sm:grid-cols-3">
        <Field id="recon-platform" label="Platform">
          <select id="recon-platform" className={selectClass} value={platform} onChange={(e) => setPlatform(e.target.value as Platform)}>
            <option value="zomato">Zomato</option>
            <option value="swiggy">Swiggy</option>
            <option value="generic">Generic / Other</option>
          </select>
        </Field>
        <Field id="recon-start" label="Start Date">
          <Input id="recon-start" type="date" className="h-11" value={startDate} onChange={(e) => setStartDate(e.target.value)} />
        </Field>
        <Field id="recon-end" label="End Date">
          <Input id="recon-end" type="date" className="h-11" value={endDate} onChange={(e) => setEndDate(e.target.value)} />
        </Field>
      </div>
      <div className="space-y-1">
        <label htmlFor="recon-file" className="text-sm font-medium">
          Payout CSV File
        </label>
        <label
          htmlFor="recon-file"
          className="flex cursor-pointer flex-col items-center gap-2 rounded-md border-2 border-dashed p-8 text-center hover:bg-muted/50"
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            const file = e.dataTransfer.files[0];
            if (file) void choose(file);
          }}
        >
          <Upload className="h-6 w-6 text-muted-foreground" />
          <span>{fileName || 'Click or drag a CSV file here'}</span>
        </label>
        <p className="text-xs text-muted-foreground">Accepts .csv files only</p>
        <input
          id="recon-file"
          type="file"
          accept=".csv"
          className="sr-only"
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = '';
            if (file) void choose(file);
          }}
        />
      </div>
      <div className="flex justify-start">
        <Button variant="outline" className="h-11" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
