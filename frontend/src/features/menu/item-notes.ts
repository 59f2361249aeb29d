// A line's notes as one text: the chosen chips joined by ", ", then " | " and the free note.

export function composeItemNotes(chips: readonly string[], note: string): string | undefined {
  const chipText = chips.join(', ');
  const free = note.trim();
  if (chipText && free) return `${chipText} | ${free}`;
  return chipText || free || undefined;
}

/** Reads a notes text back into chips and free text; long pieces mean it was free text all along. */
export function parseItemNotes(notes: string | null | undefined): { chips: string[]; note: string } {
  if (!notes) return { chips: [], note: '' };
  const parts = notes.split(' | ');
  const pieces = (text: string) => text.split(', ').map((p) => p.trim()).filter(Boolean);
  if (parts.length === 1) {
    const chips = pieces(notes);
    return chips.every((p) => p.length < 20) ? { chips, note: '' } : { chips: [], note: notes };
  }
  return { chips: pieces(parts[0]), note: parts.slice(1).join(' | ') };
}
