import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/form-controls';
import { FolderOpen } from '@/components/ui/icons';
import { SettingsSection } from '@/components/ui/settings-section';
import type { Settings } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { openDialog } from '@/lib/platform';
import { errorMessage } from '@/lib/utils';
import { useSectionForm } from '../hooks/use-section-form';
import { useUpdateSettings } from '@/lib/settings';
import { exportError, exportInput, listOf, toggled, type ExportForm } from '../rules';
import { SectionFrame, SettingsField, SwitchRow } from './section-frame';

const REPORTS = [
  ['day-end', 'Day End Summary'],
  ['z-report', 'Z-Report'],
  ['sales', 'Sales Report'],
  ['items', 'Item Sales'],
  ['tax', 'Tax Report'],
  ['cash', 'Cash Drawer'],
  ['staff', 'Staff Performance'],
  ['kot', 'KOT Timing'],
  ['stock', 'Inventory'],
] as const;

const FORMATS = [
  ['excel', 'Excel (.xlsx)'],
  ['csv', 'CSV (.csv)'],
  ['pdf', 'PDF (.pdf)'],
] as const;

const toForm = (s: Settings | undefined): ExportForm => ({
  autoExportEnabled: s?.autoExportEnabled ?? false,
  autoExportPath: s?.autoExportPath ?? '',
  reports: listOf(s?.autoExportReports),
  formats: listOf(s?.autoExportFormats),
});

function Ticks({ prefix, options, ticked, onChange }: { prefix: string; options: readonly (readonly [string, string])[]; ticked: string[]; onChange: (list: string[]) => void }) {
  return (
    <div className="grid gap-x-6 sm:grid-cols-2 lg:grid-cols-3">
      {options.map(([value, label]) => (
        <label key={value} htmlFor={`${prefix}-${value}`} className="flex min-h-11 items-center gap-3 text-sm">
          <Checkbox id={`${prefix}-${value}`} checked={ticked.includes(value)} onCheckedChange={(v) => onChange(toggled(ticked, value, v === true))} />
          {label}
        </label>
      ))}
    </div>
  );
}

export function DayCloseSection() {
  const s = useSectionForm(toForm);
  const f = s.form;
  // The Z report's switch saves at once and always shows the stored value.
  const autoPrint = useUpdateSettings();

  const switchAutoPrint = (on: boolean) =>
    autoPrint.mutate(
      { autoPrintZReport: on },
      {
        onSuccess: () => notify.success(on ? 'Auto-print Z-Report enabled' : 'Auto-print Z-Report disabled'),
        onError: (e) => notify.error(`Failed: ${errorMessage(e)}`),
      },
    );

  const pickFolder = async () => {
    try {
      const chosen = await openDialog({ directory: true, multiple: false, title: 'Select export folder' });
      if (typeof chosen === 'string') s.edit({ autoExportPath: chosen });
    } catch {
      notify.error('Failed to open folder picker');
    }
  };

  return (
    <SectionFrame
      title="Day Close Automation"
      description="Automate tasks when a cash declaration is submitted at day close."
      loading={s.loading}
      save={{ onClick: () => s.save(() => exportError(f), () => exportInput(f), 'Auto-export settings saved'), disabled: !s.canSave, saving: s.saving }}
    >
      <SettingsSection title="Auto-Print Z-Report">
        <SwitchRow
          id="export-autoPrintZReport"
          label="Print Z-Report automatically at day close"
          description="Z-Report will be sent to the bill printer after cash declaration"
          checked={s.record?.autoPrintZReport ?? false}
          onCheckedChange={switchAutoPrint}
          disabled={autoPrint.isPending || !s.record}
        />
      </SettingsSection>
      <SettingsSection title="Enable Auto-Export">
        <SwitchRow id="export-autoExportEnabled" label="Auto-export reports at day close" description="Selected reports will be exported automatically after cash declaration" checked={f.autoExportEnabled} onCheckedChange={(v) => s.edit({ autoExportEnabled: v })} />
      </SettingsSection>
      {f.autoExportEnabled && (
        <>
          <SettingsSection title="Export Folder">
            <div className="flex items-end gap-2">
              <SettingsField id="export-autoExportPath" label="Folder" className="flex-1 space-y-2" value={f.autoExportPath} onChange={(v) => s.edit({ autoExportPath: v })} />
              <Button variant="outline" size="lg" aria-label="Browse for export folder" onClick={() => void pickFolder()}>
                <FolderOpen className="h-4 w-4" aria-hidden />
              </Button>
            </div>
            {f.autoExportPath.trim() && <p className="text-sm text-muted-foreground">Files will be saved to: {f.autoExportPath}</p>}
          </SettingsSection>
          <SettingsSection title="Reports to Export">
            <Ticks prefix="report" options={REPORTS} ticked={f.reports} onChange={(reports) => s.edit({ reports })} />
          </SettingsSection>
          <SettingsSection title="Export Formats">
            <Ticks prefix="format" options={FORMATS} ticked={f.formats} onChange={(formats) => s.edit({ formats })} />
          </SettingsSection>
        </>
      )}
    </SectionFrame>
  );
}
