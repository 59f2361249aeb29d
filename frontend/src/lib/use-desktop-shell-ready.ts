// For pages that may mount before the host has put its bridge in place: asks again every
// 50 ms, 40 times at most, then settles on "no desktop".
import { useEffect, useState } from 'react';
import { isDesktopShell } from './platform';

export const SHELL_CHECK_INTERVAL_MS = 50;
export const SHELL_CHECK_ATTEMPTS = 40;

export function useDesktopShellReady(): boolean {
  const [ready, setReady] = useState(isDesktopShell);
  useEffect(() => {
    if (ready) return;
    let attempts = 0;
    const timer = setInterval(() => {
      attempts += 1;
      if (isDesktopShell()) {
        clearInterval(timer);
        setReady(true);
      } else if (attempts >= SHELL_CHECK_ATTEMPTS) {
        clearInterval(timer);
      }
    }, SHELL_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [ready]);
  return ready;
}
