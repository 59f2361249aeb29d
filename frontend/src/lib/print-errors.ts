// Printer errors as the back end words them, turned into what a cashier can act on.
// The back end's texts: "Printer not configured: <label> printer not configured",
// "Printer connection failed: Failed to connect to <address>: <cause>" and the spooler's
// "Cannot open printer '<name>' ...". The first rule that matches wins.

const notConfiguredNamed = /Printer not configured:\s*(.+?)\s+printer not configured/i;
const failedToConnect = /Failed to connect to\s+([^\s:]+(?::\d+)?)/i;

export function formatPrinterError(text: string): string {
  const named = notConfiguredNamed.exec(text);
  if (named) return `${named[1]} printer is not set up. Configure it in Settings → Printer.`;
  const lower = text.toLowerCase();
  if (lower.includes('printer not configured')) return 'Printer is not set up. Configure it in Settings → Printer.';
  const address = failedToConnect.exec(text);
  if (address) {
    return `Could not reach printer at ${address[1]}. Check that the printer is powered on and connected to the network.`;
  }
  if (lower.includes('printer connection failed')) {
    return 'Could not connect to printer. Check that it is powered on and connected.';
  }
  if (lower.includes('print timed out') || lower.includes('printer may be offline')) {
    return 'Printer is not responding. Check that it is powered on and connected.';
  }
  if (lower.includes('cannot open printer')) return 'Printer not found. Check that it is installed and online.';
  return text;
}

/**
 * What stopped kitchen tickets printing, one sentence a cashier can act on for each cause:
 * tickets that failed alike say it once, and a ticket whose print gave no error names the
 * KOT printer as the one that did not answer.
 */
export function kotPrintFailureText(errors: readonly string[]): string {
  const causes = errors.map((e) => (e ? formatPrinterError(e) : 'The KOT printer did not answer. Check that it is powered on and connected.'));
  return [...new Set(causes)].join(' ');
}
