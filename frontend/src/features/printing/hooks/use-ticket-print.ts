// The hooks through which screens print and preview tickets. A print hook refuses a
// second request while its first is still running (per mounted hook; two different
// hooks may print at once) and rewords printer errors for the cashier. Preview hooks
// only pass the text or the command's error on.
import { useCallback, useRef, useState } from 'react';
import type { PrintResult } from '@/lib/bindings';
import { isDesktopShell } from '@/lib/platform';
import { printerApi } from '@/lib/printer-api';
import { formatPrinterError } from '@/lib/print-errors';

function refused(error: string): PrintResult {
  return { success: false, error, queuedForRetry: false };
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

interface GuardOptions {
  /** Refuse when no desktop or browser host bridge is present. */
  needsHost?: boolean;
}

export function useGuardedPrint(send: (id: string) => Promise<PrintResult>, options: GuardOptions = {}) {
  // A ref, not state: a second tap in the same render must already see the flag.
  const inFlight = useRef(false);
  const [isPrinting, setIsPrinting] = useState(false);
  const { needsHost = false } = options;

  const print = useCallback(
    async (id: string): Promise<PrintResult> => {
      if (needsHost && !isDesktopShell()) return refused('Printing not available in browser mode');
      if (inFlight.current) return refused('Print already in progress');
      inFlight.current = true;
      setIsPrinting(true);
      try {
        const result = await send(id);
        if (!result.success && result.error) return { ...result, error: formatPrinterError(result.error) };
        return result;
      } catch (e) {
        throw new Error(formatPrinterError(errorText(e)));
      } finally {
        inFlight.current = false;
        setIsPrinting(false);
      }
    },
    [send, needsHost],
  );

  return { print, isPrinting };
}

export const usePrintBill = () => useGuardedPrint(printerApi.printBill);
export const usePrintKot = () => useGuardedPrint(printerApi.printKot, { needsHost: true });
export const usePrintTokenSlip = () => useGuardedPrint(printerApi.printTokenSlip);
export const usePrintCounterCopy = () => useGuardedPrint(printerApi.printCounterCopy);

export const previewBill = (orderId: string) => printerApi.previewBill(orderId);
export const previewKot = (kotId: string) => printerApi.previewKot(kotId);
export const previewTokenSlip = (orderId: string) => printerApi.previewTokenSlip(orderId);
