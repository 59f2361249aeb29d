import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/form-controls';
import { ChevronDown, ChevronRight } from '@/components/ui/icons';
import type { Permission } from '@/lib/bindings';
import { mergeClasses } from '@/lib/utils';

export const CATEGORY_LABELS: ReadonlyArray<readonly [string, string]> = [
  ['SCREEN_ACCESS', 'Screen Access'],
  ['ORDER_OPS', 'Order Operations'],
  ['PAYMENT_OPS', 'Payment Operations'],
  ['DISCOUNT_OPS', 'Discount Operations'],
  ['KOT_OPS', 'KOT Operations'],
  ['MENU_OPS', 'Menu Operations'],
  ['INVENTORY_OPS', 'Inventory Operations'],
  ['USER_OPS', 'User Operations'],
  ['SETTINGS_OPS', 'Settings Operations'],
  ['REPORT_OPS', 'Report Operations'],
  ['CUSTOMER_OPS', 'Customer Operations'],
  ['TABLE_OPS', 'Table Operations'],
  ['AUDIT_OPS', 'Audit Operations'],
];
const LABEL = new Map(CATEGORY_LABELS);
const ORDER = new Map(CATEGORY_LABELS.map(([code], i) => [code, i]));

/** Groups by category: the named ones first in their fixed order, then the rest alphabetically. */
export function groupPermissions(permissions: readonly Permission[]) {
  const groups = new Map<string, Permission[]>();
  for (const p of permissions) {
    const list = groups.get(p.category) ?? [];
    list.push(p);
    groups.set(p.category, list);
  }
  const rank = (c: string) => ORDER.get(c) ?? CATEGORY_LABELS.length;
  return [...groups.entries()]
    .sort(([a], [b]) => rank(a) - rank(b) || (a < b ? -1 : a > b ? 1 : 0))
    .map(([category, items]) => ({ category, label: LABEL.get(category) ?? category, known: LABEL.has(category), items }));
}

export function PermissionPicker({
  permissions,
  selected,
  onChange,
  readOnly = false,
}: {
  permissions: readonly Permission[];
  selected: ReadonlySet<string>;
  onChange: (next: Set<string>) => void;
  readOnly?: boolean;
}) {
  const groups = groupPermissions(permissions);
  const [openState, setOpenState] = useState<Record<string, boolean>>({});
  if (permissions.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">No permissions available</p>;

  const toggle = (id: string) => {
    if (readOnly) return;
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onChange(next);
  };

  return (
    // Relative, so that the check boxes' hidden form inputs stay inside its scrolling box
    // instead of stretching the dialog's.
    <div className="relative max-h-[400px] space-y-2 overflow-y-auto rounded-md border p-2" data-testid="permission-picker">
      {groups.map((g) => {
        const isOpen = openState[g.category] ?? g.known;
        const count = g.items.filter((p) => selected.has(p.id)).length;
        const all = count === g.items.length;
        return (
          <div key={g.category} className="rounded-md border" data-testid={`permission-group-${g.category}`}>
            <div className="flex items-center justify-between gap-2 bg-muted/50 px-2">
              <button
                type="button"
                className="flex min-h-11 flex-1 items-center gap-2 text-left text-sm font-medium"
                aria-expanded={isOpen}
                onClick={() => setOpenState((s) => ({ ...s, [g.category]: !isOpen }))}
              >
                {isOpen ? <ChevronDown className="h-4 w-4" /> : <ChevronRight className="h-4 w-4" />}
                {g.label} <span className="text-muted-foreground">({`${count}/${g.items.length}`})</span>
              </button>
              {!readOnly && (
                <Button
                  type="button"
                  variant="ghost"
                  size="sm"
                  className="min-h-11"
                  onClick={() => {
                    const next = new Set(selected);
                    for (const p of g.items) {
                      if (all) next.delete(p.id);
                      else next.add(p.id);
                    }
                    onChange(next);
                  }}
                >
                  {all ? 'Deselect All' : 'Select All'}
                </Button>
              )}
            </div>
            {isOpen && (
              <div className="grid grid-cols-1 gap-1 p-2 sm:grid-cols-2">
                {g.items.map((p) => (
                  <label
                    key={p.id}
                    title={p.description ?? p.name}
                    className={mergeClasses('flex min-h-11 items-start gap-2 rounded-md p-2', !readOnly && 'cursor-pointer hover:bg-accent')}
                  >
                    <Checkbox className="mt-0.5" checked={selected.has(p.id)} disabled={readOnly} onCheckedChange={() => toggle(p.id)} aria-label={p.name} />
                    <span className="min-w-0">
                      <span className="block text-sm font-medium">{p.name}</span>
                      {p.description && <span className="block text-xs text-muted-foreground">{p.description}</span>}
                    </span>
                  </label>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
