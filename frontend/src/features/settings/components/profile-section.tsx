import { Label } from '@/components/ui/label';
import { supplyState } from '@/lib/gst-state';
import { SettingsSection } from '@/components/ui/settings-section';
import { Textarea } from '@/components/ui/input';
import { useSectionForm } from '../hooks/use-section-form';
import { profileError, profileForm, profileInput, type ProfileForm } from '../rules';
import { ChoiceField, SectionFrame, SettingsField } from './section-frame';

const LOCALES = [
  ['en-IN', 'English (India)'],
  ['en-US', 'English (US)'],
  ['en-GB', 'English (UK)'],
  ['en-AU', 'English (Australia)'],
  ['fr-FR', 'French (France)'],
  ['de-DE', 'German (Germany)'],
  ['ar-AE', 'Arabic (UAE)'],
  ['ja-JP', 'Japanese (Japan)'],
  ['th-TH', 'Thai (Thailand)'],
  ['zh-CN', 'Chinese (China)'],
] as const;

const CURRENCIES = [
  ['INR', 'Indian Rupee'],
  ['USD', 'US Dollar'],
  ['EUR', 'Euro'],
  ['GBP', 'British Pound'],
  ['AED', 'UAE Dirham'],
  ['AUD', 'Australian Dollar'],
  ['CAD', 'Canadian Dollar'],
  ['SGD', 'Singapore Dollar'],
  ['JPY', 'Japanese Yen'],
  ['THB', 'Thai Baht'],
] as const;

/** Which state the bills and the returns name, and from where, as the field is typed. */
function stateHint(stateCode: string, gstin: string): string {
  const state = supplyState(stateCode, gstin);
  if (!state) return 'Set the state, or the GST number, before filing GSTR-1';
  return state.from === 'gstin' ? `From the GST number: ${state.name} (${state.code})` : state.name;
}

function preview(locale: string, currency: string) {
  let amount: string;
  let date: string;
  try {
    amount = new Intl.NumberFormat(locale, { style: 'currency', currency, minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(12345.67);
  } catch {
    amount = 'Invalid locale/currency';
  }
  try {
    date = new Intl.DateTimeFormat(locale, { day: '2-digit', month: 'short', year: 'numeric' }).format(new Date());
  } catch {
    date = 'Invalid locale';
  }
  return { amount, date };
}

export function ProfileSection() {
  const s = useSectionForm(profileForm);
  const f = s.form;
  const field = (key: keyof ProfileForm) => ({ id: `profile-${key}`, value: f[key], onChange: (v: string) => s.edit({ [key]: v } as Partial<ProfileForm>) });
  const regime = s.record?.taxRegime;
  const shown = preview(f.locale, f.currency);

  return (
    <SectionFrame
      title="Restaurant Profile"
      description="Basic information about your restaurant that appears on bills and receipts."
      loading={s.loading}
      save={{ onClick: () => s.save(() => profileError(f), () => profileInput(f), 'Settings saved'), disabled: !s.canSave, saving: s.saving }}
    >
      <SettingsSection title="App Branding">
        <SettingsField {...field('appName')} label="App Name *" placeholder="Tavolyn" hint="This name appears in the app title bar and loading screen" />
      </SettingsSection>
      <SettingsSection title="Business Information">
        <SettingsField {...field('restaurantName')} label="Restaurant Name *" />
        <div className="space-y-2">
          <Label htmlFor="profile-address">Address</Label>
          <Textarea id="profile-address" rows={3} value={f.address} onChange={(e) => s.edit({ address: e.target.value })} />
        </div>
        <SettingsField {...field('phone')} label="Phone Number" placeholder="+91 9876543210" />
      </SettingsSection>
      <SettingsSection title="Locale & Currency">
        <div className="grid gap-4 sm:grid-cols-2">
          <ChoiceField id="profile-locale" label="Locale" value={f.locale} onChange={(v) => s.edit({ locale: v })} options={LOCALES} />
          <ChoiceField id="profile-currency" label="Currency" value={f.currency} onChange={(v) => s.edit({ currency: v })} options={CURRENCIES.map(([code, name]) => [code, `${code} — ${name}`] as const)} />
        </div>
        <div className="rounded-md border bg-muted/40 p-3 text-sm" data-testid="locale-preview">
          <div className="font-medium">Live Preview</div>
          <div>{shown.amount}</div>
          <div>{shown.date}</div>
        </div>
      </SettingsSection>
      <SettingsSection title="Compliance">
        {(regime === 'india_gst' || !regime) && (
          <div className="grid gap-4 sm:grid-cols-2">
            <SettingsField {...field('gstNumber')} value={f.gstNumber.toUpperCase()} label="GST Number" maxLength={15} placeholder="22AAAAA0000A1Z5" />
            <SettingsField {...field('fssaiNumber')} label="FSSAI License Number" maxLength={14} />
            <SettingsField {...field('stateCode')} label="State Code (Place of Supply)" maxLength={2} placeholder="27" hint={stateHint(f.stateCode, f.gstNumber)} />
            <SettingsField {...field('sacCode')} label="SAC Code" maxLength={6} placeholder="996331" />
          </div>
        )}
        {regime === 'simple_vat' && <SettingsField {...field('taxIdentificationNumber')} label="VAT Registration Number" />}
        {regime === 'us_sales_tax' && (
          <div className="grid gap-4 sm:grid-cols-2">
            <SettingsField {...field('taxIdentificationNumber')} label="EIN / Tax ID" />
            <SettingsField {...field('taxRegion')} label="Tax Region" placeholder="e.g., New York, NY" />
          </div>
        )}
        <SettingsField {...field('billFooterText')} label="Bill Footer Text" placeholder="Authorized Signatory" />
      </SettingsSection>
    </SectionFrame>
  );
}
