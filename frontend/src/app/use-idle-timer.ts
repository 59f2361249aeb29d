import { useEffect, useRef } from 'react';

export const IDLE_ACTIVITY_EVENTS = ['mousedown', 'mousemove', 'keydown', 'touchstart', 'scroll', 'wheel'] as const;

/** Calls `onIdle` after `timeoutMinutes` without activity on the window, while enabled. */
export function useIdleTimer(timeoutMinutes: number, onIdle: () => void, enabled: boolean): void {
  const callback = useRef(onIdle);
  callback.current = onIdle;
  useEffect(() => {
    if (!enabled || timeoutMinutes <= 0) return undefined;
    let timer: ReturnType<typeof setTimeout>;
    const restart = () => {
      clearTimeout(timer);
      timer = setTimeout(() => callback.current(), timeoutMinutes * 60_000);
    };
    restart();
    // Captured, so that the scrolling of a screen's own area counts too: a scroll event
    // does not bubble up to the window.
    for (const e of IDLE_ACTIVITY_EVENTS) window.addEventListener(e, restart, { passive: true, capture: true });
    return () => {
      clearTimeout(timer);
      for (const e of IDLE_ACTIVITY_EVENTS) window.removeEventListener(e, restart, { capture: true });
    };
  }, [timeoutMinutes, enabled]);
}
