import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { NoticeSlot, noticeFace, presentNotices, ScreenNoticesContext, type ScreenNotice } from '@/lib/screen-notices';

const notice = (key: string, tone: ScreenNotice['tone'], label = key): ScreenNotice => ({
  key,
  label,
  title: `${key} stands wrong`,
  tone,
  details: <p>{`All about ${key}`}</p>,
});
const audit = notice('audit', 'danger', 'Audit alert');
const services = notice('services', 'danger', 'Server down');
const overpaid = notice('overpaid', 'warning', 'Paid twice');

let setShown: (notices: ScreenNotice[]) => void = () => undefined;
function Screen({ first }: { first: ScreenNotice[] }) {
  const [notices, set] = useState(first);
  setShown = set;
  return (
    <ScreenNoticesContext.Provider value={notices}>
      <NoticeSlot>
        <span>Spice Garden</span>
      </NoticeSlot>
    </ScreenNoticesContext.Provider>
  );
}

const face = () => screen.getByTestId('screen-notice');
const name = () => screen.getByText('Spice Garden').parentElement as HTMLElement;

afterEach(cleanup);

describe('the notice cell of a top bar', () => {
  it.each<[string, (ScreenNotice | null | undefined)[], string[], string]>([
    ['one notice', [null, overpaid, undefined], ['overpaid'], 'Paid twice'],
    ['dangers before warnings, each in the order given', [overpaid, services, audit], ['services', 'audit', 'overpaid'], '3 alerts'],
  ])('orders and faces %s', (_case, given, keys, faced) => {
    const present = presentNotices(given);
    expect(present.map((n) => n.key)).toEqual(keys);
    expect(noticeFace(present)).toBe(faced);
  });

  it('shows the name while nothing stands wrong, with the face out of reach', () => {
    render(<Screen first={[]} />);
    expect(name().getAttribute('aria-hidden')).toBe('false');
    expect(face().getAttribute('aria-hidden')).toBe('true');
    expect(face().tabIndex).toBe(-1);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('says every notice in the name’s room, names them all, and opens each with its details', () => {
    render(<Screen first={[audit, overpaid]} />);
    expect(name().getAttribute('aria-hidden')).toBe('true');
    const button = screen.getByRole('button', { name: 'audit stands wrong; overpaid stands wrong: what to do' });
    expect(button.textContent).toBe('2 alerts');
    expect(button.dataset.tone).toBe('danger');
    fireEvent.click(button);
    const details = screen.getByRole('dialog');
    expect(details.textContent).toBe('All about auditAll about overpaid');
  });

  it('closes the details with the last notice, and does not open them for the next one by itself', () => {
    render(<Screen first={[overpaid]} />);
    expect(face().dataset.tone).toBe('warning');
    fireEvent.click(screen.getByRole('button', { name: 'overpaid stands wrong: what to do' }));
    expect(screen.getByRole('dialog').textContent).toBe('All about overpaid');
    act(() => setShown([]));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(name().getAttribute('aria-hidden')).toBe('false');
    act(() => setShown([services]));
    expect(screen.getByRole('button', { name: 'services stands wrong: what to do' }).textContent).toBe('Server down');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps no room where no screen gives notices', () => {
    render(
      <NoticeSlot>
        <h1>KDS</h1>
      </NoticeSlot>,
    );
    expect(screen.getByRole('heading', { name: 'KDS' })).toBeTruthy();
    expect(screen.queryByTestId('screen-notice')).toBeNull();
  });
});
