// The checks a chip label passes before a manager is asked for the PIN, and the move that a
// dragged row makes in the list.

export const LABEL_LIMIT = 50;

/** Why a label cannot be saved, or null. `except` is the chip being renamed, left out of the clash check. */
export function instructionLabelError(text: string, chips: readonly { id: string; label: string }[], except?: string): string | null {
  const label = text.trim();
  if (!label) return 'Please enter a label';
  if ([...label].length > LABEL_LIMIT) return `Label must be ${LABEL_LIMIT} characters or less`;
  const lower = label.toLowerCase();
  if (chips.some((c) => c.id !== except && c.label.toLowerCase() === lower)) return `"${label}" already exists`;
  return null;
}

/** The list with the entry at `from` taken out and put at `to`; the same list when nothing moves. */
export function moveEntry<T>(list: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return [...list];
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}
