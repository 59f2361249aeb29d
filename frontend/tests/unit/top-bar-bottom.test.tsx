import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';

// The document lays nothing out: each bar says where it ends.
beforeAll(() => {
  HTMLElement.prototype.getBoundingClientRect = function () {
    return { bottom: Number(this.dataset.bottom ?? 0) } as DOMRect;
  };
});
afterEach(cleanup);

function Bar({ bottom }: { bottom: number }) {
  const ref = useTopBarBottom<HTMLElement>();
  return <header ref={ref} data-bottom={bottom} />;
}
const published = () => document.documentElement.style.getPropertyValue('--top-bar-bottom');

describe('where the notices start', () => {
  it('follows the bar shown last, and the one below it once that goes', () => {
    const billing = render(<Bar bottom={111.5} />);
    expect(published()).toBe('112px');
    const kitchen = render(<Bar bottom={60} />);
    expect(published()).toBe('60px');
    kitchen.unmount();
    expect(published()).toBe('112px');
    billing.unmount();
    expect(published()).toBe('');
  });

  it('leaves the first bar in place when the one shown after it goes first', () => {
    const first = render(<Bar bottom={80} />);
    const second = render(<Bar bottom={120} />);
    first.unmount();
    expect(published()).toBe('120px');
    second.unmount();
    expect(published()).toBe('');
  });
});
