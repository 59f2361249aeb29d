// The one subscription point for the KOT events: each marks the KOT lists stale
// (station-filtered as the events say), may play the new-ticket sound, and may mark a
// newly created KOT for a short highlight.
import { useCallback, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { Kot } from '@/lib/bindings';
import { invalidateForEvent, kotEventConcernsStation, markStale, useDesktopEvents } from '@/lib/events';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { NEW_KOT_SOUND, playSound } from '../sounds';

export interface KotStatusChangedPayload {
  kotId: string;
  orderId: string;
  kotNumber: string;
  oldStatus: string;
  newStatus: string;
  station: string;
}
export interface KotPriorityChangedPayload {
  kotId: string;
  orderId: string;
  oldPriority: string;
  newPriority: string;
  station: string;
}
export interface KotItemStatusChangedPayload {
  kotId: string;
  itemId: string;
  oldStatus: string;
  newStatus: string;
  allItemsComplete: boolean;
}
/** Units of a line taken off a ticket that stays in the kitchen; `quantity` is what is left. */
export interface KotItemCancelledPayload {
  kotId: string;
  orderId: string;
  kotNumber: string;
  station: string;
  itemId: string;
  quantity: number;
}
export interface KotCreatedPayload {
  kot: Kot;
  orderId: string;
  tableNumber: string | null;
}

export interface KotEventOptions {
  station?: string | null;
  onKotCreated?: (kot: Kot, orderId: string, tableNumber: string | null) => void;
  onKotStatusChanged?: (p: KotStatusChangedPayload) => void;
  onKotPriorityChanged?: (p: KotPriorityChangedPayload) => void;
  onKotItemStatusChanged?: (p: KotItemStatusChangedPayload) => void;
  onKotItemCancelled?: (p: KotItemCancelledPayload) => void;
  enableSound?: boolean;
  enableFlash?: boolean;
  enableReadyBell?: boolean;
}

const FLASH_MS = 2000;

export function useKotEvents(options: KotEventOptions = {}): { isNewKot: (id: string) => boolean } {
  const { station = null, enableSound = true, enableFlash = true, enableReadyBell = false } = options;
  const client = useQueryClient();
  const [flashing, setFlashing] = useState<ReadonlySet<string>>(new Set());
  const latest = useRef(options);
  latest.current = options;
  const soundOn = () => useAuthStore.getState().user?.alertSoundEnabled !== false;
  // A rush's tickets come in bursts: the lists are read again at most a few times a second.
  const stale = () => void markStale(client, [queryKey(QUERY_ROOTS.kots)]);

  useDesktopEvents(
    'use-kot-events',
    [
      {
        event: 'kot:created',
        handler: ({ payload }: { payload: KotCreatedPayload }) => {
          if (!kotEventConcernsStation('kot:created', payload, station)) return;
          stale();
          if (enableSound && soundOn()) void playSound(NEW_KOT_SOUND, 0.7);
          if (enableFlash) {
            const id = payload.kot.id;
            setFlashing((s) => new Set(s).add(id));
            setTimeout(() => setFlashing((s) => {
              const next = new Set(s);
              next.delete(id);
              return next;
            }), FLASH_MS);
          }
          latest.current.onKotCreated?.(payload.kot, payload.orderId, payload.tableNumber);
        },
      },
      {
        event: 'kot:status_changed',
        handler: ({ payload }: { payload: KotStatusChangedPayload }) => {
          if (!kotEventConcernsStation('kot:status_changed', payload, station)) return;
          // The tickets, and the till's pickup list, which is what waits at the pass.
          void invalidateForEvent(client, 'kot:status_changed', payload, station);
          if (enableReadyBell && soundOn() && payload.newStatus === 'ready') {
            void playSound('/sounds/kot-ready-bell.wav', 0.8).then((ok) => (ok ? undefined : playSound(NEW_KOT_SOUND, 0.8)));
          }
          latest.current.onKotStatusChanged?.(payload);
        },
      },
      {
        event: 'kot:priority_changed',
        handler: ({ payload }: { payload: KotPriorityChangedPayload }) => {
          latest.current.onKotPriorityChanged?.(payload);
          if (kotEventConcernsStation('kot:priority_changed', payload, station)) stale();
        },
      },
      {
        event: 'kot:item_status_changed',
        handler: ({ payload }: { payload: KotItemStatusChangedPayload }) => {
          latest.current.onKotItemStatusChanged?.(payload);
          stale();
        },
      },
      {
        event: 'kot:item_cancelled',
        handler: ({ payload }: { payload: KotItemCancelledPayload }) => {
          if (!kotEventConcernsStation('kot:item_cancelled', payload, station)) return;
          latest.current.onKotItemCancelled?.(payload);
          stale();
        },
      },
    ],
    [station, enableSound, enableFlash, enableReadyBell],
  );

  const isNewKot = useCallback((id: string) => flashing.has(id), [flashing]);
  return { isNewKot };
}
