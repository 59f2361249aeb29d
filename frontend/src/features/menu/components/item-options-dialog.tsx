// Completes a tapped menu item before it reaches the cart: variant, add-ons, notes, quantity.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ChevronDown, ChevronUp, Minus, Plus } from '@/components/ui/icons';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Spinner } from '@/components/ui/spinner';
import type { ItemAddon, ItemVariant, MenuItem } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import type { ItemOptionSelection } from '@/lib/till-shapes';
import { mergeClasses } from '@/lib/utils';
import { menuApi } from '../api';
import { useItemOptionsKeyboard } from '../hooks/use-item-options-keyboard';
import { composeItemNotes } from '../item-notes';
import { InstructionChipPicker } from './instruction-chip-picker';

interface Props {
  item: MenuItem | null;
  open: boolean;
  onClose: () => void;
  onAddToCart: (selection: ItemOptionSelection) => void;
}

function modifierText(m: number): string {
  if (m > 0) return `+${formatCurrency(m)}`;
  if (m < 0) return formatCurrency(m);
  return 'Base';
}

export function ItemOptionsDialog({ item, open, onClose, onAddToCart }: Props) {
  const [variants, setVariants] = useState<ItemVariant[]>([]);
  const [addons, setAddons] = useState<ItemAddon[]>([]);
  const [variantId, setVariantId] = useState<string>();
  const [addonIds, setAddonIds] = useState<Set<string>>(new Set());
  const [quantity, setQuantity] = useState(1);
  const [loading, setLoading] = useState(false);
  const [chips, setChips] = useState<string[]>([]);
  const [note, setNote] = useState('');
  const [instructionsOpen, setInstructionsOpen] = useState(false);

  const reset = useCallback(() => {
    setVariants([]);
    setAddons([]);
    setVariantId(undefined);
    setAddonIds(new Set());
    setQuantity(1);
    setChips([]);
    setNote('');
    setInstructionsOpen(false);
  }, []);

  useEffect(() => {
    if (!open || !item) return;
    let current = true;
    reset();
    setLoading(true);
    // Read afresh at every opening: a variant switched off a moment ago is not offered.
    Promise.all([menuApi.getItemVariants(item.id), menuApi.getItemAddons(item.id)])
      .then(([v, a]) => {
        if (!current) return;
        setVariants(v);
        setAddons(a);
        setVariantId((v.find((x) => x.isDefault) ?? v[0])?.id);
      })
      .catch((error) => console.error('Failed to fetch item details:', error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [open, item, reset]);

  const variant = variants.find((v) => v.id === variantId);
  const chosenAddons = useMemo(() => addons.filter((a) => addonIds.has(a.id)), [addons, addonIds]);
  const canAdd = Boolean(item) && !loading && (variants.length === 0 || Boolean(variant));
  const total = item ? (item.price + (variant?.priceModifier ?? 0) + chosenAddons.reduce((s, a) => s + a.price, 0)) * quantity : 0;

  const toggleAddon = useCallback((id: string) => {
    setAddonIds((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);

  const add = useCallback(() => {
    if (!item || (variants.length > 0 && !variant)) return;
    onAddToCart({ item, variant, addons: chosenAddons, quantity, notes: composeItemNotes(chips, note) });
    onClose();
  }, [item, variants.length, variant, chosenAddons, quantity, chips, note, onAddToCart, onClose]);

  const cancel = useCallback(() => {
    reset();
    onClose();
  }, [reset, onClose]);

  // The Enter path selects a tile and adds 10 ms later: it must add with the newest state.
  const [pendingAdd, setPendingAdd] = useState(0);
  useEffect(() => {
    if (pendingAdd) add();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pendingAdd]);

  const keyboard = useMemo(
    () => ({
      open: open && Boolean(item) && !loading,
      variants,
      selectedVariantId: variantId,
      addonCount: addons.length,
      canAdd,
      onSelectVariant: (v: ItemVariant) => setVariantId(v.id),
      onToggleAddon: (i: number) => toggleAddon(addons[i].id),
      onQuantity: (d: number) => setQuantity((q) => Math.max(1, q + d)),
      onAdd: () => setPendingAdd((n) => n + 1),
      onCancel: cancel,
    }),
    [open, item, loading, variants, variantId, addons, canAdd, toggleAddon, cancel],
  );
  const focused = useItemOptionsKeyboard(keyboard);

  if (!item) return null;
  return (
    <Dialog open={open} onOpenChange={(o) => !o && cancel()}>
      <DialogContent
        className="flex max-h-[92vh] max-w-xl flex-col gap-3 overflow-hidden"
        aria-describedby={undefined}
      >
        <DialogTitle className="flex items-center gap-2 pr-10 text-xl">
          <span className={mergeClasses('inline-block h-3 w-3 shrink-0 rounded-full', item.isVeg ? 'bg-green-600' : 'bg-red-600')} aria-hidden />
          {item.name}
        </DialogTitle>
        {item.description && <DialogDescription>{item.description}</DialogDescription>}
        {loading ? (
          <div className="flex justify-center py-10">
            <Spinner label="Loading options" />
          </div>
        ) : (
          <div className="-mx-1 flex-1 space-y-4 overflow-y-auto px-1">
            {variants.length > 0 && (
              <section>
                <h3 className="mb-2 font-medium">
                  Size / Variant <span className="text-red-600">*</span>
                </h3>
                <div className="grid grid-cols-3 gap-2" role="radiogroup" aria-label="Size / Variant">
                  {variants.map((v, i) => (
                    <button
                      key={v.id}
                      type="button"
                      role="radio"
                      aria-checked={v.id === variantId}
                      onClick={() => setVariantId(v.id)}
                      className={mergeClasses(
                        'min-h-14 rounded-md border px-2 py-2 text-center',
                        v.id === variantId ? 'border-primary bg-primary/10 font-semibold' : 'hover:bg-accent',
                        focused === i && 'ring-2 ring-ring ring-offset-1',
                      )}
                    >
                      <div>{v.name}</div>
                      <div className="text-xs text-muted-foreground">{modifierText(v.priceModifier)}</div>
                    </button>
                  ))}
                </div>
              </section>
            )}
            {addons.length > 0 && (
              <section>
                <h3 className="mb-2 font-medium">Add-ons</h3>
                <div className="space-y-1">
                  {addons.map((a, i) => (
                    <button
                      key={a.id}
                      type="button"
                      role="checkbox"
                      aria-checked={addonIds.has(a.id)}
                      onClick={() => toggleAddon(a.id)}
                      className="flex min-h-11 w-full items-center gap-3 rounded-md border px-3 text-left hover:bg-accent"
                    >
                      <span className={mergeClasses('flex h-4 w-4 items-center justify-center rounded-sm border', addonIds.has(a.id) && 'bg-primary')} aria-hidden />
                      <span className="flex-1">{a.name}</span>
                      {i < 9 && <kbd className="rounded border px-1 text-xs text-muted-foreground">{i + 1}</kbd>}
                      <span className="text-sm">+{formatCurrency(a.price)}</span>
                    </button>
                  ))}
                </div>
              </section>
            )}
            <section>
              <button type="button" className="flex min-h-11 w-full items-center justify-between font-medium" onClick={() => setInstructionsOpen((o) => !o)} aria-expanded={instructionsOpen}>
                Special Instructions
                {instructionsOpen ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
              </button>
              {instructionsOpen && <InstructionChipPicker selected={chips} onChange={setChips} />}
              {instructionsOpen && (
                <textarea
                  className="mt-2 w-full rounded-md border bg-background p-2 text-sm"
                  rows={2}
                  placeholder="Additional notes (e.g., birthday celebration, allergies)"
                  value={note}
                  onChange={(e) => setNote(e.target.value)}
                />
              )}
            </section>
            <section className="flex items-center justify-between">
              <span className="font-medium">Quantity</span>
              <div className="flex items-center gap-3">
                <Button variant="outline" size="icon" className="h-11 w-11" aria-label="Decrease quantity" onClick={() => setQuantity((q) => Math.max(1, q - 1))}>
                  <Minus className="h-4 w-4" />
                </Button>
                <span className="w-8 text-center text-lg font-semibold" data-testid="option-quantity">
                  {quantity}
                </span>
                <Button variant="outline" size="icon" className="h-11 w-11" aria-label="Increase quantity" onClick={() => setQuantity((q) => q + 1)}>
                  <Plus className="h-4 w-4" />
                </Button>
              </div>
            </section>
          </div>
        )}
        <div className="flex items-center justify-between border-t pt-3">
          <div>
            <div className="text-sm text-muted-foreground">Total</div>
            <div className="text-xl font-bold" data-testid="option-total">
              {formatCurrency(total)}
            </div>
          </div>
          <div className="flex gap-2">
            <Button variant="outline" size="lg" className="px-4" onClick={cancel}>
              Cancel <span className="text-xs text-muted-foreground">[Esc]</span>
            </Button>
            <Button size="lg" className="px-4" disabled={!canAdd} onClick={add}>
              Add to Cart <span className="text-xs opacity-70">[Enter]</span>
            </Button>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
