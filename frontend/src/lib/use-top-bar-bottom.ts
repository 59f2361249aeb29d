import { useEffect, useRef } from 'react';

// The bars on the page, the last shown last: a screen opened over another (the kitchen
// display over billing) places the notices while it shows, and the one below again after.
const bars: HTMLElement[] = [];

function publish() {
  const root = document.documentElement;
  const top = bars.at(-1);
  if (top) root.style.setProperty('--top-bar-bottom', `${Math.max(0, Math.ceil(top.getBoundingClientRect().bottom))}px`);
  else root.style.removeProperty('--top-bar-bottom');
}

/**
 * Publishes where a screen's top bar ends as "--top-bar-bottom", for the notices to start
 * below it: a bar wraps to more rows on narrower windows, and a notice over a row would
 * cover its controls (the user's menu among them). Give the returned ref to the bar.
 */
export function useTopBarBottom<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    const bar = ref.current;
    if (!bar) return;
    bars.push(bar);
    publish();
    // Without a size observer (a test's document) the bar's first height stands.
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(publish);
    watch?.observe(bar);
    return () => {
      watch?.disconnect();
      bars.splice(bars.indexOf(bar), 1);
      publish();
    };
  }, []);
  return ref;
}
