import { useState } from 'react';
import { Button } from './button';
import { Eye, EyeOff } from './icons';
import { Input } from './input';
import { Label } from './label';

/** The show/hide switch at the right end of a password input. */
export function VisibilityToggle({ shown, onToggle, label }: { shown: boolean; onToggle: () => void; label: string }) {
  return (
    <Button
      type="button"
      variant="ghost"
      size="icon"
      className="absolute right-0 top-0 h-full"
      aria-label={shown ? `Hide ${label}` : `Show ${label}`}
      onClick={onToggle}
    >
      {shown ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
    </Button>
  );
}

/**
 * A labelled password input, optionally with its own show/hide switch or one shared from
 * outside, a hint under it, and the refusal of its value in place of the hint.
 */
export function PasswordField({
  id,
  label,
  value,
  onChange,
  placeholder,
  hint,
  error,
  autoComplete,
  toggle = false,
  shown,
  onToggle,
  autoFocus,
  onBlur,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  hint?: string;
  error?: string | null;
  autoComplete?: string;
  toggle?: boolean;
  shown?: boolean;
  onToggle?: () => void;
  autoFocus?: boolean;
  onBlur?: () => void;
}) {
  const [ownShown, setOwnShown] = useState(false);
  const visible = shown ?? ownShown;
  const flip = onToggle ?? (() => setOwnShown((s) => !s));
  const noteId = `${id}-note`;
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
          aria-invalid={error ? true : undefined}
          aria-describedby={hint || error ? noteId : undefined}
          onChange={(e) => onChange(e.target.value)}
          onBlur={onBlur}
        />
        {toggle && <VisibilityToggle shown={visible} onToggle={flip} label={label} />}
      </div>
      {error ? (
        <p id={noteId} role="alert" className="text-sm text-destructive dark:text-red-300">
          {error}
        </p>
      ) : (
        hint && (
          <p id={noteId} className="text-xs text-muted-foreground">
            {hint}
          </p>
        )
      )}
    </div>
  );
}
