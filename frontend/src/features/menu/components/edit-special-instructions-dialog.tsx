// Changes the notes of one cart line: its chips and its free text.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { composeItemNotes, parseItemNotes } from '../item-notes';
import { InstructionChipPicker } from './instruction-chip-picker';

interface Props {
  line: { id: string; notes?: string; itemName: string } | null;
  onClose: () => void;
  onSave: (lineId: string, notes: string) => void;
}

export function EditSpecialInstructionsDialog({ line, onClose, onSave }: Props) {
  const [chips, setChips] = useState<string[]>([]);
  const [note, setNote] = useState('');
  useEffect(() => {
    if (!line) return;
    const parsed = parseItemNotes(line.notes);
    setChips(parsed.chips);
    setNote(parsed.note);
  }, [line?.id, line?.notes]);
  if (!line) return null;
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="flex max-h-[92vh] max-w-lg flex-col">
        <DialogTitle>Edit Special Instructions</DialogTitle>
        <DialogDescription>{line.itemName}</DialogDescription>
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto">
          <h3 className="font-medium">Quick Instructions</h3>
          <InstructionChipPicker selected={chips} onChange={setChips} />
          <h3 className="font-medium">Additional Notes</h3>
          <textarea
            className="w-full rounded-md border bg-background p-2 text-sm"
            rows={3}
            placeholder="Additional notes (e.g., birthday celebration, allergies)"
            aria-label="Additional Notes"
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
        </div>
        <DialogFooter>
          <Button
            variant="outline"
            size="lg"
            className="px-4"
            onClick={() => {
              setChips([]);
              setNote('');
            }}
          >
            Clear All
          </Button>
          <Button
            size="lg"
            className="px-4"
            onClick={() => {
              onSave(line.id, composeItemNotes(chips, note) ?? '');
              onClose();
            }}
          >
            Save
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
