import { Button } from '@/components/ui/button';
import { SettingsSection } from '@/components/ui/settings-section';
import type { Settings } from '@/lib/bindings';
import { useSectionForm } from '../hooks/use-section-form';
import { SectionFrame, SwitchRow } from './section-frame';

type TokenForm = {
  tokenSlipEnabled: boolean;
  tokenSlipMode: string;
  tokenSlipForTakeaway: boolean;
  tokenSlipForDelivery: boolean;
  tokenSlipForDineIn: boolean;
};

const toForm = (s: Settings | undefined): TokenForm => ({
  tokenSlipEnabled: s?.tokenSlipEnabled ?? false,
  tokenSlipMode: s?.tokenSlipMode ?? 'bill_as_token',
  tokenSlipForTakeaway: s?.tokenSlipForTakeaway ?? true,
  tokenSlipForDelivery: s?.tokenSlipForDelivery ?? true,
  tokenSlipForDineIn: s?.tokenSlipForDineIn ?? false,
});

const MODES = [
  { value: 'bill_as_token', label: 'Token on Bill', hint: 'Token number is prominently printed on the regular bill. No extra slip.' },
  { value: 'separate_slip', label: 'Separate Slip', hint: 'A separate small token slip is printed in addition to the bill.' },
] as const;

export function TokenSection() {
  const s = useSectionForm(toForm);
  const f = s.form;
  const mode = MODES.find((m) => m.value === f.tokenSlipMode);
  return (
    <SectionFrame
      title="Token Slip"
      description="Configure token numbers for takeaway/QSR orders. Customer gets a token slip, counter gets a matching copy. Counter printer is configured in the Printer tab."
      loading={s.loading}
      save={{ onClick: () => s.save(() => null, () => ({ ...f }), 'Token slip settings saved'), disabled: !s.canSave, saving: s.saving }}
    >
      <SettingsSection title="Token System">
        <SwitchRow id="token-tokenSlipEnabled" label="Enable Token Slips" description="Assign token numbers to orders at payment" checked={f.tokenSlipEnabled} onCheckedChange={(v) => s.edit({ tokenSlipEnabled: v })} />
      </SettingsSection>
      {f.tokenSlipEnabled && (
        <>
          <SettingsSection title="Token Mode" description="How the token number appears on printed output.">
            <div className="flex flex-wrap gap-3" role="group" aria-label="Token Mode">
              {MODES.map((m) => (
                <Button key={m.value} size="lg" variant={f.tokenSlipMode === m.value ? 'default' : 'outline'} aria-pressed={f.tokenSlipMode === m.value} onClick={() => s.edit({ tokenSlipMode: m.value })}>
                  {m.label}
                </Button>
              ))}
            </div>
            {mode && <p className="text-sm text-muted-foreground">{mode.hint}</p>}
          </SettingsSection>
          <SettingsSection title="Order Types">
            <SwitchRow id="token-tokenSlipForTakeaway" label="Takeaway" description="Print token for takeaway orders" checked={f.tokenSlipForTakeaway} onCheckedChange={(v) => s.edit({ tokenSlipForTakeaway: v })} />
            <SwitchRow id="token-tokenSlipForDelivery" label="Delivery" description="Print token for delivery orders" checked={f.tokenSlipForDelivery} onCheckedChange={(v) => s.edit({ tokenSlipForDelivery: v })} />
            <SwitchRow id="token-tokenSlipForDineIn" label="Dine-in" description="Print token for dine-in orders (uncommon)" checked={f.tokenSlipForDineIn} onCheckedChange={(v) => s.edit({ tokenSlipForDineIn: v })} />
          </SettingsSection>
        </>
      )}
    </SectionFrame>
  );
}
