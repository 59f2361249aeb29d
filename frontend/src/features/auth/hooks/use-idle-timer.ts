import { useEffect, useRef } from 'react';

const ACTIVITY = ['mousedown', 'mousemove', 'keydown', 'touchstart', 'scroll', 'wheel'] as const;

/** Calls `onIdle` once no activity has been seen for `timeoutMinutes` while enabled. */
export function useIdleTimer({ timeoutMinutes, onIdle, enabled }: { timeoutMinutes: number; onIdle: () => void; enabled: boolean }) {
  const callback = useRef(onIdle);
  callback.current = onIdle;

  useEffect(() => {
    if (!enabled || !(timeoutMinutes > 0)) return;
    const wait = timeoutMinutes * 60 * 1000;
    let timer = setTimeout(() => callback.current(), wait);
    const restart = () => {
      clearTimeout(timer);
      timer = setTimeout(() => callback.current(), wait);
    };
    for (const name of ACTIVITY) window.addEventListener(name, restart, { passive: true, capture: true });
    return () => {
      clearTimeout(timer);
      for (const name of ACTIVITY) window.removeEventListener(name, restart, { capture: true });
    };
  }, [enabled, timeoutMinutes]);
}
