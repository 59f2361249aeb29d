import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';

/** A labelled password input, optionally with its own show/hide switch or one shared from outside. */
export function PasswordField({
  id,
  label,
  value,
  onChange,
  placeholder,
  hint,
  autoComplete,
  toggle = false,
  shown,
  onToggle,
  autoFocus,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  hint?: string;
  autoComplete?: string;
  toggle?: boolean;
  shown?: boolean;
  onToggle?: () => void;
  autoFocus?: boolean;
}) {
  const [ownShown, setOwnShown] = useState(false);
  const visible = shown ?? ownShown;
  const flip = onToggle ?? (() => setOwnShown((s) => !s));
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      <div className="relative">
        <Input
          id={id}
          className={toggle ? 'h-11 pr-12' : 'h-11'}
          type={visible ? 'text' : 'password'}
          autoComplete={autoComplete}
          autoFocus={autoFocus}
          placeholder={placeholder}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
        {toggle && (
          <Button type="button" variant="ghost" size="icon" className="absolute right-0 top-0 h-full" aria-label={visible ? `Hide ${label}` : `Show ${label}`} onClick={flip}>
            {visible ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
          </Button>
        )}
      </div>
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}
