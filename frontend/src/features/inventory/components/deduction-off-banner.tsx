// The inventory screens' warning while sales take nothing off stock: with automatic deduction
// off, every ticket the kitchen finishes leaves the stock figures as they were, which no
// stock figure on these screens shows by itself.
import { useSettings } from '@/lib/settings';

export function DeductionOffBanner() {
  const settings = useSettings();
  if (settings.data?.autoDeductionEnabled !== false) return null;
  return (
    <p role="status" className="border-b border-amber-500/50 bg-amber-500/10 px-4 py-2 text-sm text-amber-800 dark:text-amber-300" data-testid="deduction-off-banner">
      <strong>Automatic Stock Deduction is off:</strong> sales take nothing off stock, so these figures do not count what the kitchen used. Switch it on in Settings &gt;
      Inventory; the open day's finished tickets then come off stock once.
    </p>
  );
}
