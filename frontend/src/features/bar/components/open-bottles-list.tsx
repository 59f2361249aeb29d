// The bar's bottles by status and location, each with its level, its pours, and the two
// ways a bottle leaves service.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { EllipsisVertical, Plus, X } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import type { OpenBottle, OpenBottleFilter } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useBottlePours, useCloseBottle, useOpenBottles, useStorageLocations } from '../hooks';
import { bottleLevel } from '../rules';
import { HeadRow, Loading, shownTime, sizedField } from './bar-parts';

const STATUS_LABELS: Record<string, string> = { open: 'Open', empty: 'Empty', discarded: 'Discarded' };

function PourHistory({ bottle, onClose }: { bottle: OpenBottle; onClose: () => void }) {
  const pours = useBottlePours(bottle.id);
  return (
    <section className="mt-4 rounded-md border p-3" aria-label="Pour History">
      <div className="mb-2 flex items-center justify-between">
        <h4 className="font-semibold">Pour History</h4>
        <span className="text-sm text-muted-foreground">{bottle.stockItemName || 'Unknown Item'}</span>
        <Button variant="ghost" size="icon" aria-label="Close pour history" onClick={onClose}>
          <X className="h-4 w-4" />
        </Button>
      </div>
      {pours.isPending ? (
        <Spinner />
      ) : !pours.data?.length ? (
        <p className="text-sm text-muted-foreground">No pours recorded for this bottle</p>
      ) : (
        <table className="w-full text-sm">
          <thead>
            <tr className="text-left text-muted-foreground">
              <th className="py-1">Date</th>
              <th>Type</th>
              <th>Quantity</th>
              <th>Balance After</th>
              <th>By</th>
            </tr>
          </thead>
          <tbody>
            {pours.data.map((p) => (
              <tr key={p.id} className="border-t">
                <td className="py-1">{shownTime(p.createdAt)}</td>
                <td>
                  <Badge variant="outline">{p.pourType}</Badge>
                </td>
                <td>{p.quantityMl.toFixed(0)} ml</td>
                <td>{p.balanceAfterMl.toFixed(0)} ml</td>
                <td>{p.createdBy || '-'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

export function OpenBottlesList({ onOpenNew }: { onOpenNew: () => void }) {
  const [filter, setFilter] = useState<OpenBottleFilter>({ status: 'open' });
  const [poursOf, setPoursOf] = useState<OpenBottle | null>(null);
  const bottles = useOpenBottles(filter);
  const locations = useStorageLocations();
  const close = useCloseBottle();

  const choose = (key: 'status' | 'locationId', value: string) =>
    setFilter((f) => {
      const next = { ...f };
      if (value) next[key] = value;
      else delete next[key];
      return next;
    });

  const closeBottle = async (bottle: OpenBottle, reason: 'empty' | 'discarded') => {
    try {
      await close.mutateAsync({ id: bottle.id, reason });
      notify.success('Bottle closed', { description: `Bottle marked as ${reason}` });
    } catch (e) {
      notify.error('Failed to close bottle', { description: errorMessage(e) || 'Failed to close bottle' });
    }
  };

  const rows = bottles.data ?? [];
  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-center gap-2">
        <select aria-label="Status" className={sizedField('w-40')} value={filter.status ?? ''} onChange={(e) => choose('status', e.target.value)}>
          <option value="">All Status</option>
          <option value="open">Open</option>
          <option value="empty">Empty</option>
          <option value="discarded">Discarded</option>
        </select>
        <select aria-label="Location" className={sizedField('w-48')} value={filter.locationId ?? ''} onChange={(e) => choose('locationId', e.target.value)}>
          <option value="">All Locations</option>
          {(locations.data ?? []).map((l) => (
            <option key={l.id} value={l.id}>
              {l.name}
            </option>
          ))}
        </select>
        <Button className="ml-auto h-11" onClick={onOpenNew}>
          <Plus className="mr-1 h-4 w-4" />
          Open New Bottle
        </Button>
      </div>
      {bottles.isPending ? (
        <Loading label="Loading bottles" />
      ) : rows.length === 0 ? (
        <div className="py-8 text-center text-muted-foreground">
          <p>No bottles found</p>
          {filter.status === 'open' && <p className="text-sm">Open a new bottle to get started</p>}
        </div>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm" aria-label="Bottles">
            <HeadRow columns={['Item', 'Location', 'Level', 'Remaining', 'Opened', 'Status', '']} />
            <tbody>
              {rows.map((b) => {
                const level = bottleLevel(b.currentMl, b.initialMl);
                return (
                  <tr key={b.id} className="border-b" data-testid="bottle-row">
                    <td className="py-2 font-medium">{b.stockItemName || 'Unknown Item'}</td>
                    <td>{b.locationName || 'Unknown'}</td>
                    <td>
                      <div className="flex items-center gap-2">
                        <div className="h-2 w-20 overflow-hidden rounded bg-muted" aria-hidden>
                          <div className={level < 25 ? 'h-full bg-red-500' : 'h-full bg-green-600'} style={{ width: `${Math.min(level, 100)}%` }} />
                        </div>
                        <span className="tabular-nums">{level}%</span>
                      </div>
                    </td>
                    <td className="tabular-nums">
                      {b.currentMl.toFixed(0)} / {b.initialMl.toFixed(0)} ml
                    </td>
                    <td>
                      <div>{shownTime(b.openedAt)}</div>
                      {b.openedBy && <div className="text-xs text-muted-foreground">by {b.openedBy}</div>}
                    </td>
                    <td>
                      <Badge variant={b.status === 'open' ? 'default' : 'secondary'}>{STATUS_LABELS[b.status] ?? b.status}</Badge>
                    </td>
                    <td className="text-right">
                      <DropdownMenu modal={false}>
                        <DropdownMenuTrigger asChild>
                          <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Actions for ${b.stockItemName || 'bottle'}`}>
                            <EllipsisVertical className="h-4 w-4" />
                          </Button>
                        </DropdownMenuTrigger>
                        <DropdownMenuContent align="end">
                          <DropdownMenuItem className="min-h-11" onSelect={() => setPoursOf(b)}>
                            View Pour History
                          </DropdownMenuItem>
                          {b.status === 'open' && (
                            <>
                              <DropdownMenuItem className="min-h-11" onSelect={() => void closeBottle(b, 'empty')}>
                                Mark as Empty
                              </DropdownMenuItem>
                              <DropdownMenuItem className="min-h-11 text-destructive" onSelect={() => void closeBottle(b, 'discarded')}>
                                Discard Bottle
                              </DropdownMenuItem>
                            </>
                          )}
                        </DropdownMenuContent>
                      </DropdownMenu>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {poursOf && <PourHistory bottle={poursOf} onClose={() => setPoursOf(null)} />}
    </div>
  );
}
