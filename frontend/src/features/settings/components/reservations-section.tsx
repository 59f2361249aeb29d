import { SettingsSection } from '@/components/ui/settings-section';
import type { Settings } from '@/lib/bindings';
import { useSectionForm } from '../hooks/use-section-form';
import { reservationsError, reservationsInput, slotPreview, type ReservationsForm } from '../rules';
import { SectionFrame, SettingsField, SwitchRow } from './section-frame';

const toForm = (s: Settings | undefined): ReservationsForm => ({
  reservationDurationMinutes: String(s?.reservationDurationMinutes ?? 90),
  reservationBufferMinutes: String(s?.reservationBufferMinutes ?? 15),
  maxReservationsPerSlot: String(s?.maxReservationsPerSlot ?? 0),
  autoNoShowEnabled: s?.autoNoShowEnabled ?? false,
  noShowGraceMinutes: String(s?.noShowGraceMinutes ?? 30),
  avgTableTurnoverMinutes: String(s?.avgTableTurnoverMinutes ?? 45),
});

export function ReservationsSection() {
  const s = useSectionForm(toForm);
  const f = s.form;
  const minutes = (key: keyof ReservationsForm, min: number, max: number) => ({
    id: `reservations-${key}`,
    type: 'number' as const,
    value: String(f[key]),
    onChange: (v: string) => s.edit({ [key]: v } as Partial<ReservationsForm>),
    min,
    max,
    step: 1,
  });
  const slot = slotPreview(f.reservationDurationMinutes, f.reservationBufferMinutes);

  return (
    <SectionFrame
      title="Reservations"
      description="Configure how long each reservation occupies a table. This prevents overlapping bookings on the same table."
      loading={s.loading}
      save={{ onClick: () => s.save(() => reservationsError(f), () => reservationsInput(f), 'Reservation settings saved'), disabled: !s.canSave, saving: s.saving }}
    >
      <SettingsSection title="Time Slot Settings">
        <div className="grid gap-4 sm:grid-cols-2">
          <SettingsField {...minutes('reservationDurationMinutes', 15, 480)} label="Dining Duration" hint="Average time a party occupies a table" unit="min" />
          <SettingsField {...minutes('reservationBufferMinutes', 0, 120)} label="Buffer Time" hint="Cleanup/reset time between reservations" unit="min" />
        </div>
        <div className="space-y-2 rounded-md border bg-muted/40 p-3 text-sm" data-testid="slot-preview">
          <div className="font-medium">Slot Preview</div>
          <p>A 7:00 PM reservation would block the table as follows:</p>
          <div className="flex flex-wrap gap-2">
            <span className="rounded bg-primary/15 px-2 py-1" data-testid="slot-dining">
              Dining: {slot.diningFrom} – {slot.diningTo}
            </span>
            {slot.bufferTo && (
              <span className="rounded bg-amber-500/15 px-2 py-1" data-testid="slot-buffer">
                Buffer: {slot.diningTo} – {slot.bufferTo}
              </span>
            )}
          </div>
          <p data-testid="slot-next">
            Next reservation on this table can start from {slot.nextFrom} (total slot: {slot.total} min)
          </p>
        </div>
      </SettingsSection>
      <SettingsSection title="Capacity Limit">
        <SettingsField
          {...minutes('maxReservationsPerSlot', 0, 500)}
          label="Max Reservations Per Slot"
          hint={`Maximum overlapping reservations allowed at any time. Set to 0 for unlimited. A new reservation counts against the cap when its window (${slot.total} min) overlaps existing ones.`}
        />
      </SettingsSection>
      <SettingsSection title="Auto No-Show">
        <SwitchRow id="reservations-autoNoShowEnabled" label="Enable Auto No-Show" description="Confirmed reservations will be marked as no-show and the table released automatically" checked={f.autoNoShowEnabled} onCheckedChange={(v) => s.edit({ autoNoShowEnabled: v })} />
        {f.autoNoShowEnabled && (
          <SettingsField {...minutes('noShowGraceMinutes', 5, 120)} label="Grace Period" hint="Minutes after reservation time before marking as no-show" unit="min" />
        )}
      </SettingsSection>
      <SettingsSection title="Waitlist">
        <SettingsField
          {...minutes('avgTableTurnoverMinutes', 5, 300)}
          label="Avg. Table Turnover"
          hint="Average time from seating to table becoming available again. Used to estimate wait times for queued parties."
          unit="min"
        />
      </SettingsSection>
    </SectionFrame>
  );
}
