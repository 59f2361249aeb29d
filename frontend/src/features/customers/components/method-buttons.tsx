import { Button } from '@/components/ui/button';
import { SETTLEMENT_METHODS, type SettlementMethod } from '../stores/settlement-store';

/** Cash, Card and UPI as a row of toggle buttons. */
export function MethodButtons({ value, onChange, disabled }: { value: string; onChange: (v: SettlementMethod) => void; disabled?: boolean }) {
  return (
    <div className="flex gap-2" role="group">
      {SETTLEMENT_METHODS.map((m) => (
        <Button key={m.value} type="button" variant={value === m.value ? 'default' : 'outline'} aria-pressed={value === m.value} disabled={disabled} onClick={() => onChange(m.value)}>
          {m.label}
        </Button>
      ))}
    </div>
  );
}
