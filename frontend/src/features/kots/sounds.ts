// The kitchen's alert sounds, over the screens' shared player.
import { NEW_KOT_SOUND, playSound } from '@/lib/sounds';

export { NEW_KOT_SOUND, playSound };

// Not shipped: the rush alert falls back to the new-ticket sound at full volume.
export const RUSH_SOUND = '/sounds/rush-alert.wav';

export async function playRushSound(): Promise<void> {
  if (!(await playSound(RUSH_SOUND, 1))) await playSound(NEW_KOT_SOUND, 1);
}
