import { afterEach, describe, expect, it, vi } from 'vitest';
import { NEW_KOT_SOUND, RUSH_SOUND, playRushSound, playSound } from '@/features/kots/sounds';

/** An Audio stand-in that records what was played and refuses the files it is told to. */
function fakeAudio(missing: string[]) {
  const played: { src: string; volume: number }[] = [];
  class FakeAudio {
    volume = 1;
    constructor(public src: string) {}
    play() {
      if (missing.includes(this.src)) return Promise.reject(new DOMException('no source', 'NotSupportedError'));
      played.push({ src: this.src, volume: this.volume });
      return Promise.resolve();
    }
  }
  vi.stubGlobal('Audio', FakeAudio);
  return played;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('kitchen alert sounds', () => {
  it('falls back to the new-ticket sound at full volume when the rush sound is missing', async () => {
    const played = fakeAudio([RUSH_SOUND]);
    await playRushSound();
    expect(played).toEqual([{ src: NEW_KOT_SOUND, volume: 1 }]);
  });

  it('plays the rush sound itself when it is there, and nothing else', async () => {
    const played = fakeAudio([]);
    await playRushSound();
    expect(played).toEqual([{ src: RUSH_SOUND, volume: 1 }]);
  });

  it('skips a sound that cannot play, and every sound while the page is hidden', async () => {
    fakeAudio([NEW_KOT_SOUND]);
    await expect(playSound(NEW_KOT_SOUND, 0.7)).resolves.toBe(false);
    const played = fakeAudio([]);
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    await playRushSound();
    await playSound(NEW_KOT_SOUND, 0.7);
    expect(played).toEqual([]);
  });
});
