// Small parts the Pending Sync card and the mappings dialog share.
import type { BarTransferItemMapping } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { barTransferApi } from '../api';
import { errorText } from '../bar-sync-queries';

/** The brand in parentheses, unless it is missing or only repeats the name. */
export function BrandNote({ brand, name }: { brand: string | null | undefined; name: string | null | undefined }) {
  if (!brand || brand.toLowerCase() === (name ?? '').toLowerCase()) return null;
  return <span className="text-sm font-normal text-muted-foreground">{`(${brand})`}</span>;
}

export function SizeNote({ size }: { size: string | null | undefined }) {
  if (!size) return null;
  return <p className="text-xs text-muted-foreground">{`Size: ${size} ml`}</p>;
}

/** Links an outside item to a stock item; the toasts say how it went. */
export async function linkMapping(mapping: BarTransferItemMapping, stockItemId: string, dropAfter: (change: 'mapping') => void) {
  try {
    await barTransferApi.createItemMapping({ phpItemId: mapping.phpItemId, localStockItemId: stockItemId });
    dropAfter('mapping');
    notify.success(`Mapped "${mapping.phpItemName ?? mapping.phpItemId}" successfully`);
  } catch (e) {
    notify.error('Failed to create mapping', { description: errorText(e) });
  }
}
