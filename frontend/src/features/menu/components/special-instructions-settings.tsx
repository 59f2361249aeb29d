// The settings tab where managers keep the quick instruction chips. Every change is
// approved with the manager PIN, which the command checks again.
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Switch } from '@/components/ui/form-controls';
import { GripVertical, Pencil, Plus, RotateCcw, Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { SettingsSection } from '@/components/ui/settings-section';
import type { SpecialInstruction } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import {
  useAddSpecialInstruction,
  useAllSpecialInstructions,
  useDeleteSpecialInstruction,
  useReorderSpecialInstructions,
  useResetSpecialInstructions,
  useUpdateSpecialInstruction,
} from '../hooks/use-special-instructions';
import { LABEL_LIMIT, instructionLabelError, moveEntry } from '../instruction-rules';

/** The PIN dialog the app lends this tab: it verifies the PIN and hands it on. */
export type ManagerAuthorization = ComponentType<{
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onAuthorized: (pin: string) => void;
  title?: string;
  description?: string;
}>;

type Pending =
  | { type: 'add'; label: string }
  | { type: 'edit'; id: string; label: string }
  | { type: 'toggle'; chip: SpecialInstruction }
  | { type: 'delete'; chip: SpecialInstruction }
  | { type: 'reorder'; ids: string[] }
  | { type: 'reset' };

function LabelDialog({
  open,
  title,
  description,
  note,
  initial,
  placeholder,
  submitText,
  unchanged,
  onClose,
  onSubmit,
}: {
  open: boolean;
  title: string;
  description: string;
  note?: string;
  initial: string;
  placeholder: string;
  submitText: string;
  unchanged?: string;
  onClose: () => void;
  onSubmit: (text: string) => void;
}) {
  const [text, setText] = useState(initial);
  useEffect(() => {
    if (open) setText(initial);
  }, [open, initial]);
  const disabled = !text.trim() || (unchanged !== undefined && text === unchanged);
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
          {note && <p className="text-sm text-amber-600 dark:text-amber-400">{note}</p>}
        </DialogHeader>
        <div className="space-y-1">
          <Input
            autoFocus
            className="h-11"
            aria-label="Instruction label"
            placeholder={placeholder}
            maxLength={LABEL_LIMIT}
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !disabled) onSubmit(text);
            }}
          />
          <p className="text-xs text-muted-foreground">{`${[...text].length}/${LABEL_LIMIT} characters`}</p>
        </div>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button className="h-11" disabled={disabled} onClick={() => onSubmit(text)}>
            {submitText}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function SpecialInstructionsSettings({ hasManagerPin, Authorization }: { hasManagerPin: boolean; Authorization: ManagerAuthorization }) {
  const fetched = useAllSpecialInstructions();
  const add = useAddSpecialInstruction();
  const update = useUpdateSpecialInstruction();
  const remove = useDeleteSpecialInstruction();
  const reorder = useReorderSpecialInstructions();
  const reset = useResetSpecialInstructions();
  const [chips, setChips] = useState<SpecialInstruction[]>([]);
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<SpecialInstruction | null>(null);
  const [deleting, setDeleting] = useState<SpecialInstruction | null>(null);
  const [resetting, setResetting] = useState(false);
  const [pending, setPending] = useState<Pending | null>(null);
  const dragged = useRef<number | null>(null);
  const [over, setOver] = useState<number | null>(null);

  const list = fetched.data;
  useEffect(() => {
    if (list && list.length > 0) setChips(list);
  }, [list]);
  const restore = () => setChips(list ?? []);

  const request = (action: Pending) => {
    if (!hasManagerPin) {
      notify.error('Manager PIN required. Please set up a PIN in Settings → Security first.');
      if (action.type === 'reorder') restore();
      return;
    }
    setPending(action);
  };

  const run = async (action: Pending, managerPin: string) => {
    try {
      switch (action.type) {
        case 'add':
          await add.mutateAsync({ label: action.label, managerPin });
          notify.success(`Added "${action.label}"`);
          setAdding(false);
          break;
        case 'edit':
          await update.mutateAsync({ id: action.id, input: { label: action.label }, managerPin });
          notify.success('Instruction updated');
          setEditing(null);
          break;
        case 'toggle':
          await update.mutateAsync({ id: action.chip.id, input: { isActive: !action.chip.isActive }, managerPin });
          notify.success(`${action.chip.label} ${action.chip.isActive ? 'disabled' : 'enabled'}`);
          break;
        case 'delete':
          await remove.mutateAsync({ id: action.chip.id, managerPin });
          notify.success(`Deleted "${action.chip.label}"`);
          setDeleting(null);
          break;
        case 'reorder':
          await reorder.mutateAsync({ ids: action.ids, managerPin });
          notify.success('Order saved');
          break;
        case 'reset':
          await reset.mutateAsync({ managerPin });
          notify.success('Reset to defaults');
          setResetting(false);
          break;
      }
    } catch (e) {
      notify.error(errorMessage(e) || 'Operation failed');
      if (action.type === 'reorder') restore();
    }
  };

  const submitLabel = (text: string, except?: SpecialInstruction) => {
    const error = instructionLabelError(text, chips, except?.id);
    if (error) return void notify.error(error);
    const label = text.trim();
    request(except ? { type: 'edit', id: except.id, label } : { type: 'add', label });
  };

  const move = (from: number, to: number) => {
    if (from === to || to < 0 || to >= chips.length) return;
    const next = moveEntry(chips, from, to);
    setChips(next);
    request({ type: 'reorder', ids: next.map((c) => c.id) });
  };

  if (fetched.isLoading) return <p className="text-sm text-muted-foreground">Loading instructions...</p>;

  return (
    <div className="space-y-6">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Special Instructions</h2>
        <p className="text-sm text-muted-foreground">Manage quick instruction chips for KOT items. These sync across all terminals.</p>
      </div>
      <SettingsSection title="Instruction Chips" description="Drag to reorder. Toggle to enable/disable.">
        <div className="mb-3 flex flex-wrap gap-2">
          <Button className="h-11" onClick={() => setAdding(true)}>
            <Plus className="h-4 w-4" /> Add Instruction
          </Button>
          <Button variant="outline" className="h-11" onClick={() => setResetting(true)}>
            <RotateCcw className="h-4 w-4" /> Reset to Defaults
          </Button>
        </div>
        <ul className="divide-y rounded-md border" aria-label="Instruction chips">
          {chips.map((chip, index) => (
            <li
              key={chip.id}
              data-testid="instruction-row"
              draggable
              onDragStart={(e) => {
                dragged.current = index;
                e.dataTransfer.effectAllowed = 'move';
                e.dataTransfer.setData('text/plain', chip.id);
              }}
              onDragOver={(e) => {
                e.preventDefault();
                setOver(index);
              }}
              onDragLeave={() => setOver((o) => (o === index ? null : o))}
              onDrop={(e) => {
                e.preventDefault();
                const from = dragged.current;
                dragged.current = null;
                setOver(null);
                if (from !== null) move(from, index);
              }}
              onDragEnd={() => {
                dragged.current = null;
                setOver(null);
              }}
              className={mergeClasses('flex min-h-14 items-center gap-3 bg-background px-3 py-1', !chip.isActive && 'opacity-60', over === index && 'bg-accent')}
            >
              <button
                type="button"
                className="inline-flex h-11 w-8 cursor-grab items-center justify-center text-muted-foreground"
                aria-label={`Move ${chip.label}`}
                title="Drag, or use the arrow keys"
                onKeyDown={(e) => {
                  if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
                    e.preventDefault();
                    move(index, index + (e.key === 'ArrowUp' ? -1 : 1));
                  }
                }}
              >
                <GripVertical className="h-4 w-4" aria-hidden />
              </button>
              <span className={mergeClasses('flex-1', !chip.isActive && 'text-muted-foreground line-through')}>
                {chip.label}
                {chip.isDefault && <span className="ml-2 text-xs text-muted-foreground">(default)</span>}
              </span>
              <Switch checked={chip.isActive} aria-label={`Toggle ${chip.label}`} onCheckedChange={() => request({ type: 'toggle', chip })} />
              <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${chip.label}`} onClick={() => setEditing(chip)}>
                <Pencil className="h-4 w-4" />
              </Button>
              {chip.isDefault ? (
                <span className="h-11 w-11" aria-hidden />
              ) : (
                <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${chip.label}`} onClick={() => setDeleting(chip)}>
                  <Trash2 className="h-4 w-4" />
                </Button>
              )}
            </li>
          ))}
        </ul>
      </SettingsSection>

      <LabelDialog
        open={adding}
        title="Add Instruction"
        description="Create a new quick instruction chip."
        initial=""
        placeholder="e.g., No Coriander"
        submitText="Add"
        onClose={() => setAdding(false)}
        onSubmit={(text) => submitLabel(text)}
      />
      <LabelDialog
        open={editing !== null}
        title="Edit Instruction"
        description="Update the instruction label."
        note={editing?.isDefault ? 'This is a default instruction. Label can be changed but cannot be deleted.' : undefined}
        initial={editing?.label ?? ''}
        unchanged={editing?.label}
        placeholder="Instruction label"
        submitText="Save"
        onClose={() => setEditing(null)}
        onSubmit={(text) => editing && submitLabel(text, editing)}
      />
      <ConfirmDialog
        open={deleting !== null}
        onClose={() => setDeleting(null)}
        title="Delete Instruction?"
        description={`Are you sure you want to delete "${deleting?.label ?? ''}"? This action cannot be undone.`}
        confirmText="Delete"
        variant="destructive"
        onConfirm={() => deleting && request({ type: 'delete', chip: deleting })}
      />
      <ConfirmDialog
        open={resetting}
        onClose={() => setResetting(false)}
        title="Reset to Defaults?"
        description="This will delete all custom instructions and restore the default set. This action cannot be undone."
        confirmText="Reset"
        variant="destructive"
        onConfirm={() => request({ type: 'reset' })}
      />
      <Authorization
        open={pending !== null}
        title="Manager Authorization"
        description="Enter manager PIN to save changes"
        onOpenChange={(open) => {
          if (open) return;
          // Closed without a PIN: the drag is undone.
          setPending((p) => {
            if (p?.type === 'reorder') restore();
            return null;
          });
        }}
        onAuthorized={(pin) => {
          const action = pending;
          setPending(null);
          if (action) void run(action, pin);
        }}
      />
    </div>
  );
}
