// The kitchen's alert sounds. A sound that cannot be played (no audio device, a page in the
// background, a file that is missing) is skipped: an alert must never break the board.
export const NEW_KOT_SOUND = '/sounds/new-kot-alert.wav';
// Not shipped: the rush alert falls back to the new-ticket sound at full volume.
export const RUSH_SOUND = '/sounds/rush-alert.wav';

export async function playSound(src: string, volume: number): Promise<boolean> {
  if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return false;
  try {
    const audio = new Audio(src);
    audio.volume = volume;
    await audio.play();
    return true;
  } catch {
    return false;
  }
}

export async function playRushSound(): Promise<void> {
  if (!(await playSound(RUSH_SOUND, 1))) await playSound(NEW_KOT_SOUND, 1);
}
