// The floor by section: one card per table in its status colour, with its lock, its bill
// and the operations a running table allows.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { EllipsisVertical, Lock, Pencil } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { SectionSummary, TableStatusView } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { mergeClasses } from '@/lib/utils';
import { useTableLocks, type TableLockView } from '../table-locks';
import { TABLE_STATUS, pickable, sectionsOf } from '../table-rules';

export type TableAction = 'merge' | 'split' | 'transfer' | 'covers' | 'notes';

const GRID = 'grid grid-cols-4 gap-3 md:grid-cols-6 xl:grid-cols-8 2xl:grid-cols-10';

export function TableGrid({
  tables,
  summaries,
  loading,
  section,
  focus,
  onSection,
  onPick,
  onHeld,
  onEdit,
  onAction,
}: {
  tables: TableStatusView[];
  summaries: SectionSummary[] | undefined;
  loading: boolean;
  section: string | null;
  focus: number;
  onSection: (s: string | null) => void;
  onPick: (t: TableStatusView) => void;
  /** A card held on a waiter's handheld was tapped: who holds it, and the take-over. */
  onHeld?: (t: TableStatusView, lock: TableLockView) => void;
  onEdit: (t: TableStatusView) => void;
  onAction: (a: TableAction, t: TableStatusView) => void;
}) {
  const lockOf = useTableLocks(true);
  useFloorFollowsLocks(tables, lockOf);
  if (loading) {
    return (
      <div className="flex flex-col items-center gap-2 p-10 text-muted-foreground">
        <Spinner className="h-8 w-8" />
        Loading tables...
      </div>
    );
  }
  if (tables.length === 0) {
    return (
      <div className="p-10 text-center">
        <p className="text-lg font-semibold">No tables found</p>
        <p className="text-sm text-muted-foreground">Tables can be added from the admin dashboard</p>
      </div>
    );
  }
  const sections = sectionsOf(tables);
  const available = new Map((summaries ?? []).map((s) => [s.section, s.available]));
  const total = (k: 'available' | 'occupied' | 'reserved' | 'blocked') => (summaries ?? []).reduce((n, s) => n + s[k], 0);
  let index = 0;
  const card = (t: TableStatusView) => {
    const i = index++;
    return <TableCard key={t.id} table={t} focused={i === focus} lock={lockOf(t.tableNumber)} onPick={onPick} onHeld={onHeld} onEdit={onEdit} onAction={onAction} />;
  };
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap gap-2" role="group" aria-label="Sections">
        {[null, ...sections].map((s) => (
          <button
            key={s ?? '*'}
            type="button"
            aria-pressed={section === s}
            onClick={() => onSection(s)}
            className={mergeClasses('min-h-11 rounded-full border px-4 text-sm font-medium', section === s ? 'border-primary bg-primary text-primary-foreground' : 'bg-background hover:bg-muted')}
          >
            {s === null ? 'All Sections' : `${s}${(available.get(s) ?? 0) > 0 ? ` (${available.get(s)})` : ''}`}
          </button>
        ))}
      </div>
      {summaries && summaries.length > 0 && (
        <div className="flex flex-wrap gap-4 text-sm" data-testid="table-totals">
          {(['available', 'occupied', 'reserved', 'blocked'] as const).map((k) => (
            <span key={k} className="flex items-center gap-1.5">
              <span className={mergeClasses('h-3 w-3 rounded-full', TABLE_STATUS[k].dot)} />
              {TABLE_STATUS[k].label}: {total(k)}
            </span>
          ))}
        </div>
      )}
      {section === null ? (
        sections.map((s) => (
          <section key={s} className="space-y-2">
            <h3 className="text-base font-semibold">{s}</h3>
            <div className={GRID}>{tables.filter((t) => t.section === s).map(card)}</div>
          </section>
        ))
      ) : (
        <div className={GRID}>{tables.map(card)}</div>
      )}
    </div>
  );
}

/**
 * A table's card and the totals read the floor's one state of it (its order among it), which
 * changes when another holder takes a table, opens an order under its lock or lets it go: the
 * floor is read again then, so that the card, its lock and the counts say the same.
 */
function useFloorFollowsLocks(tables: TableStatusView[], lockOf: (tableId: string) => TableLockView) {
  const client = useQueryClient();
  const held = tables
    .map((t) => {
      const lock = lockOf(t.tableNumber);
      return lock.isLocked ? `${t.tableNumber}:${lock.lockHolder ?? ''}:${lock.orderId ?? ''}` : '';
    })
    .filter(Boolean)
    .join('|');
  const seen = useRef(held);
  useEffect(() => {
    if (seen.current === held) return;
    seen.current = held;
    void client.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] });
  }, [held, client]);
}

/** The order the cards are drawn in, which the arrow keys walk. */
export function shownOrder(tables: TableStatusView[], section: string | null): TableStatusView[] {
  if (section !== null) return tables;
  return sectionsOf(tables).flatMap((s) => tables.filter((t) => t.section === s));
}

function TableCard({
  table: t,
  focused,
  lock,
  onPick,
  onHeld,
  onEdit,
  onAction,
}: {
  table: TableStatusView;
  focused: boolean;
  lock: TableLockView;
  onPick: (t: TableStatusView) => void;
  onHeld?: (t: TableStatusView, lock: TableLockView) => void;
  onEdit: (t: TableStatusView) => void;
  onAction: (a: TableAction, t: TableStatusView) => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const permissions = useAuthStore((s) => s.permissions);
  const style = TABLE_STATUS[t.status] ?? TABLE_STATUS.blocked;
  const usable = pickable(t.status) && !lock.isLockedByOther;
  const occupied = t.status === 'occupied';
  const can = (p: string) => permissions.includes(p);
  const moves = [can('table:merge') && 'merge', can('table:split') && 'split', can('table:transfer') && 'transfer'].filter(Boolean) as TableAction[];
  const withOps = occupied && !lock.isLockedByOther && (moves.length > 0 || can('table:update_status'));
  useEffect(() => {
    if (focused) ref.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
  }, [focused]);

  const holder = lock.lockHolder ?? (lock.onHandheld ? 'a handheld' : 'another terminal');
  const line = occupied ? formatCurrency(t.orderTotal ?? 0) : lock.isLockedByOther ? `Locked by ${holder}` : style.label;
  // A waiter's table can be explained, and taken over with the manager PIN, from its card.
  const explains = lock.isLockedByOther && lock.onHandheld && onHeld !== undefined;
  return (
    <div
      ref={ref}
      data-testid="table-card"
      className={mergeClasses('relative rounded-lg border-2', style.card, !usable && 'opacity-60', lock.isLockedByOther && 'opacity-50', focused && 'ring-4 ring-primary ring-offset-2 ring-offset-background')}
      onContextMenu={(e) => {
        if (!withOps) return;
        e.preventDefault();
        ref.current?.querySelector<HTMLButtonElement>('[data-ops]')?.click();
      }}
    >
      <button
        type="button"
        aria-disabled={!usable && !explains}
        title={lock.isLockedByOther ? (lock.onHandheld ? `Open on ${holder}'s handheld` : `Locked by ${holder}`) : undefined}
        onClick={() => {
          if (usable) onPick(t);
          else if (explains) onHeld?.(t, lock);
        }}
        className={mergeClasses('flex min-h-24 w-full flex-col items-center justify-center px-2 pb-2 pt-5 text-center', usable || explains ? 'cursor-pointer' : 'cursor-not-allowed')}
      >
        <span className="text-2xl font-bold leading-tight">{t.tableNumber}</span>
        <span className="text-xs opacity-80">{t.capacity} seats</span>
        <span className="text-sm font-medium">
          {line}
          {occupied && t.orderNumber ? ` #${t.orderNumber}` : ''}
        </span>
        {occupied && (t.openOrderCount ?? 0) > 1 && (
          <span className="mt-1 rounded bg-amber-500 px-1.5 text-xs font-bold text-black" data-testid="table-open-orders">
            {t.openOrderCount} open orders
          </span>
        )}
      </button>
      <button type="button" title="Edit table" aria-label={`Edit table ${t.tableNumber}`} onClick={() => onEdit(t)} className="absolute left-0.5 top-0.5 flex h-9 w-9 items-center justify-center rounded opacity-70 hover:bg-black/10 hover:opacity-100">
        <Pencil className="h-4 w-4" />
      </button>
      <div className="absolute right-0.5 top-0.5 flex items-center gap-1">
        {t.needsRepayment && !lock.isLockedByOther && <span className="rounded bg-amber-500 px-1.5 text-[11px] font-bold text-black">Repay</span>}
        {lock.isLockedByOther && (
          <span className="flex items-center gap-0.5 rounded bg-orange-500 px-1.5 text-[11px] font-bold text-white" data-testid="table-lock-badge">
            <Lock className="h-3 w-3" />
            {holder}
          </span>
        )}
        {lock.isLockedByMe && <Lock className="h-4 w-4 text-blue-600" aria-label="Locked by this terminal" />}
        {withOps && (
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <button type="button" data-ops title="Table operations" aria-label={`Table operations ${t.tableNumber}`} className="flex h-9 w-9 items-center justify-center rounded hover:bg-black/10">
                <EllipsisVertical className="h-4 w-4" />
              </button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              {moves.includes('merge') && <DropdownMenuItem onSelect={() => onAction('merge', t)}>Merge Tables</DropdownMenuItem>}
              {moves.includes('split') && <DropdownMenuItem onSelect={() => onAction('split', t)}>Split Table</DropdownMenuItem>}
              {moves.includes('transfer') && <DropdownMenuItem onSelect={() => onAction('transfer', t)}>Transfer Order</DropdownMenuItem>}
              {moves.length > 0 && can('table:update_status') && <DropdownMenuSeparator />}
              {can('table:update_status') && (
                <>
                  <DropdownMenuItem onSelect={() => onAction('covers', t)}>Change Covers</DropdownMenuItem>
                  <DropdownMenuItem onSelect={() => onAction('notes', t)}>Table Notes</DropdownMenuItem>
                </>
              )}
            </DropdownMenuContent>
          </DropdownMenu>
        )}
      </div>
    </div>
  );
}
