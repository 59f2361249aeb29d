import { RadioGroup, RadioGroupItem } from '@/components/ui/form-controls';
import { Label } from '@/components/ui/label';
import { SettingsSection } from '@/components/ui/settings-section';
import { SectionFrame } from './section-frame';

export type ThemeChoice = 'light' | 'dark' | 'system';

const THEMES = [
  { value: 'light', label: 'Light', hint: 'Bright background with dark text' },
  { value: 'dark', label: 'Dark', hint: 'Dark background with light text (recommended for restaurants)' },
  { value: 'system', label: 'System', hint: 'Automatically match your device settings' },
] as const;

/** The theme lives in the shell's theme store; the app hands its value and setter in. */
export function AppearanceSection({ theme, onThemeChange }: { theme: ThemeChoice; onThemeChange: (theme: ThemeChoice) => void }) {
  return (
    <SectionFrame title="Appearance" description="Customize how the POS looks. Changes apply immediately.">
      <SettingsSection title="Theme">
        <RadioGroup value={theme} onValueChange={(v) => onThemeChange(v as ThemeChoice)} aria-label="Theme" className="gap-3">
          {THEMES.map((t) => (
            <Label
              key={t.value}
              htmlFor={`theme-${t.value}`}
              className="flex min-h-14 cursor-pointer items-center gap-4 rounded-md border p-4 font-normal has-[[data-state=checked]]:border-primary"
            >
              <RadioGroupItem id={`theme-${t.value}`} value={t.value} />
              <span className="space-y-0.5">
                <span className="block font-medium">{t.label}</span>
                <span className="block text-sm text-muted-foreground">{t.hint}</span>
              </span>
            </Label>
          ))}
        </RadioGroup>
      </SettingsSection>
    </SectionFrame>
  );
}
