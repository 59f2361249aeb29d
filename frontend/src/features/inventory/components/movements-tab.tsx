// The "Movements" tab: the stock ledger, a page of 50 at a time, filtered by type, location
// and dates; the search narrows only the page on screen.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { selectClass } from '@/components/ui/field';
import { ArrowDown, ArrowLeftRight, ArrowUp, ArrowUpDown, Circle, Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { StockMovement, StockMovementFilter } from '@/lib/bindings';
import { counted, formatCurrency, formatDateTime, localDateKey } from '@/lib/format';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useStockMovements, useStorageLocations } from '../hooks/use-stock';
import { codeLabel, movedBy, movementNote, movementSource } from '@/lib/stock-text';
import { fixed2 } from '../stock-rules';

const PAGE = 50;

const TYPES = [
  ['stock_in', 'Stock In', 'text-green-700', ArrowUp],
  ['stock_out', 'Stock Out', 'text-red-600', ArrowDown],
  ['adjustment', 'Adjustment', 'text-blue-600', ArrowUpDown],
  ['transfer', 'Transfer', 'text-purple-600', ArrowLeftRight],
  ['wastage', 'Wastage', 'text-orange-600', Trash2],
] as const;

/** A type without a label of its own (a bottle opened) reads as its words. */
function typeOf(type: string) {
  const known = TYPES.find(([v]) => v === type);
  if (known) return { label: known[1], tone: known[2], Icon: known[3] };
  const words = type.replace(/_/g, ' ');
  return { label: words.charAt(0).toUpperCase() + words.slice(1), tone: 'text-muted-foreground', Icon: Circle };
}

function MovementRow({ m, showBatch }: { m: StockMovement; showBatch: boolean }) {
  const { label, tone, Icon } = typeOf(m.movementType);
  const barTransfer = m.referenceType === 'bar_transfer';
  const notes = movementNote(barTransfer && m.notes ? m.notes.replace(/\s*\(Transfer #[^)]*\)\s*$/, '') : m.notes, m.referenceNumber);
  const source = barTransfer && m.referenceId ? `Transfer #${m.referenceId.replace('PHP-T', '')}` : movementSource(m);
  const by = movedBy(m.createdBy, m.createdByName);
  return (
    <li className="flex flex-wrap items-start justify-between gap-3 rounded-lg border p-3" data-testid="movement-row">
      <div className="min-w-0 space-y-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className={mergeClasses('flex items-center gap-1 font-medium', tone)}>
            <Icon className="h-4 w-4" /> {label}
          </span>
          <span className="font-semibold">{m.stockItemName}</span>
          <span className={m.quantity > 0 ? 'text-green-700' : 'text-red-600'}>
            {m.quantity > 0 ? '+' : ''}
            {fixed2(m.quantity)}
          </span>
          {m.bottleSizeMl != null && <span className="text-sm text-muted-foreground">{m.bottleSizeMl}ml</span>}
          {m.unitCost != null && m.unitCost !== 0 && <span className="text-sm text-muted-foreground">@ {formatCurrency(m.unitCost)}</span>}
        </div>
        <div className="flex flex-wrap gap-x-3 text-sm text-muted-foreground">
          {m.reason && m.reason !== 'bar_transfer' && <span>{codeLabel(m.reason)}</span>}
          {notes && <span>{notes}</span>}
          {m.movementType === 'transfer' ? (
            <span>
              {m.fromOutlet} → {m.toOutlet}
            </span>
          ) : (
            m.locationName && <span>@ {m.locationName}</span>
          )}
          {source && !notes?.includes(source) && <span>{source}</span>}
          {showBatch && (
            <span>
              Batch: {m.batchNumber ?? '—'}
              {m.batchExpiryDate && ` (exp. ${m.batchExpiryDate})`}
            </span>
          )}
        </div>
      </div>
      <div className="text-right text-sm text-muted-foreground">
        <div>{formatDateTime(m.createdAt.replace(' ', 'T'))}</div>
        {by && <div>By: {by}</div>}
      </div>
    </li>
  );
}

export function MovementsTab() {
  const today = localDateKey();
  const [type, setType] = useState('');
  const [locationId, setLocationId] = useState('');
  const [dateFrom, setDateFrom] = useState(today);
  const [dateTo, setDateTo] = useState(today);
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(0);
  const locations = useStorageLocations(true);
  const filter: StockMovementFilter = {
    ...(type && { movementType: type }),
    ...(locationId && { locationId }),
    ...(dateFrom && { dateFrom }),
    ...(dateTo && { dateTo }),
    limit: PAGE,
    offset: page * PAGE,
  };
  const movements = useStockMovements(filter);
  const total = movements.data?.totalCount ?? 0;
  const needle = search.trim().toLowerCase();
  const shown = (movements.data?.movements ?? []).filter(
    (m) => !needle || [m.stockItemName, m.reason, m.notes].some((t) => t?.toLowerCase().includes(needle)),
  );
  const filtering = Boolean(type || locationId || dateFrom || dateTo || search);
  const showBatch = shown.some((m) => m.batchNumber);
  const pages = Math.ceil(total / PAGE);
  const refilter = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setPage(0);
  };

  return (
    <div className="space-y-3 p-4" data-testid="movements-tab">
      <div className="flex flex-wrap items-center gap-2">
        <Input className="h-11 max-w-xs" placeholder="Search item or reason..." aria-label="Search item or reason..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label="Movement type" className={mergeClasses(selectClass, 'w-40')} value={type} onChange={(e) => refilter(setType)(e.target.value)}>
          <option value="">All Types</option>
          {TYPES.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
        <select aria-label="Location" className={mergeClasses(selectClass, 'w-44')} value={locationId} onChange={(e) => refilter(setLocationId)(e.target.value)}>
          <option value="">All Locations</option>
          {(locations.data ?? []).map((l) => (
            <option key={l.id} value={l.id}>
              {l.name}
            </option>
          ))}
        </select>
        <label className="flex items-center gap-1 text-sm">
          From:
          <Input type="date" className="h-11 w-40" aria-label="From:" value={dateFrom} onChange={(e) => refilter(setDateFrom)(e.target.value)} />
        </label>
        <label className="flex items-center gap-1 text-sm">
          To:
          <Input type="date" className="h-11 w-40" aria-label="To:" value={dateTo} onChange={(e) => refilter(setDateTo)(e.target.value)} />
        </label>
        {filtering && (
          <Button
            variant="outline"
            className="h-11"
            onClick={() => {
              setType('');
              setLocationId('');
              setDateFrom('');
              setDateTo('');
              setSearch('');
              setPage(0);
            }}
          >
            Clear
          </Button>
        )}
        <span className="ml-auto text-sm text-muted-foreground" data-testid="movement-count">
          {counted(total, 'movement')}
        </span>
      </div>
      {movements.isLoading ? (
        <p className="text-muted-foreground">Loading movements...</p>
      ) : movements.isError ? (
        <p className="text-destructive">Failed to load movements: {errorMessage(movements.error)}</p>
      ) : shown.length === 0 ? (
        <p className="py-8 text-center text-muted-foreground">
          {filtering ? 'No movements match your filters.' : 'No stock movements found. Movements are recorded when you add, remove, or adjust stock.'}
        </p>
      ) : (
        <ul className="space-y-2">
          {shown.map((m) => (
            <MovementRow key={m.id} m={m} showBatch={showBatch} />
          ))}
        </ul>
      )}
      {pages > 1 && (
        <div className="flex items-center justify-between">
          <span className="text-sm text-muted-foreground">
            Showing {page * PAGE + 1}–{Math.min(total, (page + 1) * PAGE)} of {total}
          </span>
          <div className="flex gap-2">
            <Button variant="outline" className="h-11" disabled={page === 0} onClick={() => setPage((p) => p - 1)}>
              Previous
            </Button>
            <Button variant="outline" className="h-11" disabled={page >= pages - 1} onClick={() => setPage((p) => p + 1)}>
              Next
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
