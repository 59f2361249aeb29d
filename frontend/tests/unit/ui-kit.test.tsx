import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { DateField, outOfRangeText } from '@/components/ui/date-field';
import { Progress } from '@/components/ui/form-controls';
import { ICONS } from '@/components/ui/icons';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { mergeClasses } from '@/lib/utils';

describe('class merging', () => {
  it('lets the later conflicting utility win and drops empty parts', () => {
    expect(mergeClasses('h-10 px-4', undefined, false, 'h-14')).toBe('px-4 h-14');
    expect(mergeClasses('max-w-lg', 'max-w-[400px]')).toBe('max-w-[400px]');
  });

  it("a screen's width or colour class replaces the component's own", () => {
    render(<Button className="h-20 bg-blue-600">Pay</Button>);
    const cls = screen.getByRole('button', { name: 'Pay' }).className.split(' ');
    expect(cls).toContain('h-20');
    expect(cls).not.toContain('h-10');
    expect(cls).toContain('bg-blue-600');
    expect(cls).not.toContain('bg-primary');
  });
});

describe('composites', () => {
  it('ConfirmDialog disables both buttons and reads "Processing..." while loading', () => {
    const onConfirm = vi.fn();
    render(<ConfirmDialog open onOpenChange={() => undefined} onConfirm={onConfirm} title="Void?" variant="destructive" loading />);
    const confirm = screen.getByRole('button', { name: 'Processing...' });
    expect((confirm as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    expect(confirm.className).toContain('bg-destructive');
    fireEvent.click(confirm);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('ConfirmDialog can keep its own label beside the spinner while loading', () => {
    render(<ConfirmDialog open onOpenChange={() => undefined} onConfirm={() => undefined} title="Delete Role" confirmText="Delete" variant="destructive" loading loadingText="Delete" />);
    const confirm = screen.getByRole('button', { name: 'Delete' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    expect(confirm.querySelector('svg.animate-spin')).not.toBeNull();
  });

  it('ConfirmDialog closes through onClose when no onOpenChange is given', () => {
    const onClose = vi.fn();
    render(<ConfirmDialog open onClose={onClose} onConfirm={() => undefined} title="Delete?" />);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('PrintPreviewDialog shows "No preview available" for empty content and no Print without onPrint', () => {
    render(<PrintPreviewDialog open onClose={() => undefined} title="Bill Preview" content="" />);
    expect(screen.getByText('No preview available')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Print' })).toBeNull();
  });

  it('PrintPreviewDialog disables Print while printing', () => {
    render(<PrintPreviewDialog open onClose={() => undefined} title="KOT" content="x" onPrint={() => undefined} printing />);
    expect((screen.getByRole('button', { name: 'Printing...' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('an absent progress value shows an empty bar', () => {
    const { container } = render(<Progress />);
    const indicator = container.querySelector('[data-state]')!.firstElementChild as HTMLElement;
    expect(indicator.style.transform).toBe('translateX(-100%)');
  });
});

describe('icon set', () => {
  it('holds every named icon as a component', () => {
    expect(Object.keys(ICONS)).toHaveLength(131);
    expect(Object.values(ICONS).every((icon) => typeof icon === 'object' || typeof icon === 'function')).toBe(true);
  });
});

describe('a date field with a range', () => {
  // A From typed after To would show in the box while the figures stayed on the old day: it is refused out loud.
  it('refuses a whole date beyond its range with what stands in the way, and takes one within it', () => {
    const changed = vi.fn();
    render(<DateField label="From" value="2027-01-01" max="2027-01-01" onChange={changed} />);
    const box = screen.getByLabelText('From');
    fireEvent.change(box, { target: { value: '02-01-2027' } });
    expect(screen.getByRole('alert').textContent).toBe("From can't be after 01-01-2027: it stays 01-01-2027.");
    expect(changed).not.toHaveBeenCalled();
    fireEvent.change(box, { target: { value: '31-12-2026' } });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(changed).toHaveBeenCalledWith('2026-12-31');
  });

  it.each([
    ['To', '2026-12-30', '2027-01-01', '2026-12-31', undefined, "To can't be before 31-12-2026: it stays 01-01-2027."],
    ['From', '2027-02-01', '2027-01-01', undefined, '2027-01-15', "From can't be after 15-01-2027: it stays 01-01-2027."],
  ])('names %s with its bound', (label, typed, held, min, max, text) => expect(outOfRangeText(label, typed, held, min, max)).toBe(text));
});
