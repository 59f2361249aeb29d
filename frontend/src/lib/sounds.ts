// Alert sounds of any screen. A sound that cannot be played (no audio device, a page in the
// background, a file that is missing) is skipped: an alert must never break the screen.
export const NEW_KOT_SOUND = '/sounds/new-kot-alert.wav';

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
