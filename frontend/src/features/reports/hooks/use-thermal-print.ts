// A report on the bill printer: first its thermal preview (unless previews are off), then
// the print itself. One guard per screen, set before the first await, keeps a second press
// from sending a second job. Commands fail with a plain text, so every failure text goes
// through the printer wording whether it arrives as text or as an error object.
import { useCallback, useRef, useState } from 'react';
import type { PrintResult } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { formatPrinterError } from '@/lib/print-errors';

export interface ThermalJob {
  title: string;
  preview: () => Promise<string>;
  print: () => Promise<PrintResult>;
  /** The toast after a print the printer took. */
  printed: string;
  /** Printer words when the result says it failed without saying why. */
  failedWithoutCause: string;
  /** Printer words when the call fails without any text. */
  callFailed: string;
  /** The toast when the preview cannot be made; given the failure's text when there is one. */
  previewFailed: (text: string | undefined) => string;
}

export function failureText(error: unknown): string | undefined {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return undefined;
}

export interface ThermalPreviewState {
  open: boolean;
  title: string;
  text: string;
}

export function useThermalPrint() {
  const [preview, setPreview] = useState<ThermalPreviewState>({ open: false, title: '', text: '' });
  const [printing, setPrinting] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const guard = useRef(false);
  const job = useRef<ThermalJob | null>(null);

  const print = useCallback(async (target?: ThermalJob) => {
    const current = target ?? job.current;
    if (!current || guard.current) return;
    guard.current = true;
    setPrinting(true);
    try {
      const result = await current.print();
      if (result.success) {
        notify.success(current.printed);
        setPreview((p) => ({ ...p, open: false }));
      } else {
        notify.error(formatPrinterError(result.error || current.failedWithoutCause));
      }
    } catch (error) {
      console.error('Print failed:', error);
      notify.error(formatPrinterError(failureText(error) || current.callFailed));
    } finally {
      guard.current = false;
      setPrinting(false);
    }
  }, []);

  /** Shows the preview, or prints at once when previews are turned off. */
  const start = useCallback(
    async (next: ThermalJob, previewEnabled: boolean) => {
      if (guard.current) return;
      job.current = next;
      if (!previewEnabled) {
        await print(next);
        return;
      }
      setPreviewing(true);
      try {
        const text = await next.preview();
        setPreview({ open: true, title: next.title, text });
      } catch (error) {
        console.error('Print preview failed:', error);
        notify.error(next.previewFailed(failureText(error)));
      } finally {
        setPreviewing(false);
      }
    },
    [print],
  );

  const close = useCallback(() => setPreview((p) => ({ ...p, open: false })), []);

  return { preview, printing, previewing, start, print: () => print(), close };
}
