// Quick instruction chips for an order line, and a one-off label of the cashier's own.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Plus } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { mergeClasses } from '@/lib/utils';
import { useActiveSpecialInstructions } from '../hooks/use-special-instructions';

export function AddCustomInstructionDialog({ open, onClose, onAdd, existing }: { open: boolean; onClose: () => void; onAdd: (label: string) => void; existing: string[] }) {
  const [text, setText] = useState('');
  const [error, setError] = useState<string>();
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!open) return;
    setText('');
    setError(undefined);
    const t = setTimeout(() => field.current?.focus(), 100);
    return () => clearTimeout(t);
  }, [open]);
  const submit = () => {
    const label = text.trim();
    if (!label) return setError('Please enter an instruction');
    if (existing.some((e) => e.toLowerCase() === label.toLowerCase())) return setError('This instruction already exists');
    onAdd(label);
    onClose();
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-sm" aria-describedby={undefined}>
        <DialogTitle>Add Custom Instruction</DialogTitle>
        <input
          ref={field}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setError(undefined);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              e.stopPropagation();
              submit();
            }
          }}
          placeholder="e.g., Extra crispy, No cilantro"
          aria-label="Custom instruction"
          className="h-11 w-full rounded-md border bg-background px-3 text-sm"
        />
        {error && <p className="text-sm text-red-600" role="alert">{error}</p>}
        <DialogFooter>
          <Button variant="outline" size="lg" className="px-4" onClick={onClose}>
            Cancel
          </Button>
          <Button size="lg" className="px-4" onClick={submit}>
            Add
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function InstructionChipPicker({ selected, onChange }: { selected: string[]; onChange: (labels: string[]) => void }) {
  const chips = useActiveSpecialInstructions();
  const [adding, setAdding] = useState(false);
  if (chips.isLoading) return <Spinner />;
  const labels = (chips.data ?? []).filter((c) => c.isActive).map((c) => c.label);
  const toggle = (label: string) => onChange(selected.includes(label) ? selected.filter((l) => l !== label) : [...selected, label]);
  return (
    <div className="flex flex-wrap gap-2" aria-label="Quick instructions">
      {labels.map((label) => (
        <button
          key={label}
          type="button"
          aria-pressed={selected.includes(label)}
          onClick={() => toggle(label)}
          className={mergeClasses('min-h-11 rounded-full border px-3 text-sm', selected.includes(label) ? 'border-primary bg-primary text-primary-foreground' : 'hover:bg-accent')}
        >
          {label}
        </button>
      ))}
      <Button variant="outline" className="min-h-11 rounded-full" onClick={() => setAdding(true)}>
        <Plus className="h-4 w-4" /> Add
      </Button>
      <AddCustomInstructionDialog
        open={adding}
        onClose={() => setAdding(false)}
        existing={labels}
        onAdd={(label) => !selected.includes(label) && onChange([...selected, label])}
      />
    </div>
  );
}
