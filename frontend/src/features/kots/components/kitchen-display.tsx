// The kitchen display board in the program's window: tickets by status tab for one station
// or all, worked by touch or keys, with ageing, rush, alert sounds, the all-day summary and
// the day's metrics. Every change, ours or another terminal's, reloads the whole station
// list instead of patching it, so two displays never disagree for longer than one reload.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { ArrowLeft, LogOut, Printer, RefreshCw } from '@/components/ui/icons';
import { useActiveKitchenStations } from '@/lib/kitchen-stations';
import { kotPrintFailureText } from '@/lib/print-errors';
import { printerApi } from '@/lib/printer-api';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useLogoutMutation } from '@/lib/auth/session';
import type { Kot } from '@/lib/bindings';
import { formatTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { currentWindow, isDesktopShell, windowLabel } from '@/lib/platform';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { NoticeSlot } from '@/lib/screen-notices';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { kotApi } from '../api';
import { kdsKeys, useBoardKots, useThresholds } from '../hooks/kds-queries';
import { useKotEvents } from '../hooks/use-kot-events';
import {
  KDS_TABS,
  NEXT_STATUS,
  ageMinutes,
  clampSelection,
  expoEntries,
  kotCountText,
  moveSelection,
  openTicketsOf,
  rushBannerText,
  tabBadge,
  ticketsForTab,
  urgency,
  withLineQuantity,
  withoutTicket,
  type KdsTab,
} from '../rules';
import { NEW_KOT_SOUND, playRushSound, playSound } from '../sounds';
import { KdsBrowserDisplay } from './kds-browser';
import { KdsBoardNotice, KdsStatusTabs } from './kds-board-parts';
import { KdsCard } from './kds-card';
import { ExpoQueue } from './kds-expo';
import { MetricsView, SummaryView } from './kds-views';
import './kds.css';

type View = 'grid' | 'summary' | 'metrics' | 'expo';

const VIEWS: { key: View; label: string; short: string }[] = [
  { key: 'grid', label: 'Grid View', short: 'Grid' },
  { key: 'summary', label: 'Summary View (S)', short: 'Summary' },
  { key: 'metrics', label: 'Metrics View (M)', short: 'Metrics' },
  { key: 'expo', label: 'Expo View', short: 'Expo' },
];

const REPEAT_ALERT_MS = 60_000;
const EXPO_WINDOW = 'kds-expo';
const AGE_TICK_MS = 30_000;

export interface KitchenDisplayProps {
  /** Station from the address ("/kds/:station"); the embedded board keeps its own. */
  routeStation?: string | null;
  /** Shown inside the billing screen, with a way back to it. */
  onBack?: () => void;
  /** The program's settings dialog, where the kitchen's printers are set up. */
  onOpenPrinterSettings?: () => void;
  /** "expo" ("/kds?mode=expo"): the food pass's queue of ready tickets first. */
  mode?: 'board' | 'expo';
}

function useNow(ms: number) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(t);
  }, [ms]);
  return now;
}

function Clock() {
  const now = useNow(1000);
  return <span className="tabular-nums text-lg font-semibold" data-testid="kds-clock">{formatTime(new Date(now))}</span>;
}

/**
 * The window may sound alerts when it was visible at start-up, and again whenever it gains
 * the focus: the expo window is created hidden and must stay quiet until it is shown. A host
 * that cannot tell counts as visible.
 */
function useWindowAudible() {
  const audible = useRef(false);
  useEffect(() => {
    currentWindow
      .isVisible()
      .then((v) => (audible.current = audible.current || v !== false))
      .catch(() => (audible.current = true));
    const onFocus = () => (audible.current = true);
    const onClose = () => (audible.current = false);
    window.addEventListener('focus', onFocus);
    window.addEventListener('beforeunload', onClose);
    return () => {
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('beforeunload', onClose);
    };
  }, []);
  return audible;
}

export function KitchenDisplay({ routeStation = null, onBack, onOpenPrinterSettings, mode = 'board' }: KitchenDisplayProps) {
  const topBar = useTopBarBottom<HTMLElement>();
  const embedded = Boolean(onBack);
  const navigate = useNavigate();
  const client = useQueryClient();
  const user = useAuthStore((s) => s.user);
  const [ownStation, setOwnStation] = useState<string | null>(null);
  const station = embedded ? ownStation : routeStation;
  const chooseStation = (value: string | null) => {
    if (embedded) setOwnStation(value);
    else navigate(value ? `/kds/${encodeURIComponent(value)}` : '/kds');
  };

  const board = useBoardKots(station);
  const thresholds = useThresholds();
  const stations = useActiveKitchenStations();
  const kots = useMemo(() => board.data ?? [], [board.data]);
  // This board holds every open ticket, so its own counts are the kitchen's.
  const open = useMemo(() => openTicketsOf(kots), [kots]);
  const stationLabel = station ? (stations.data?.find((s) => s.name === station)?.displayName ?? station) : null;

  const [tab, setTab] = useState<KdsTab>('active');
  const [view, setView] = useState<View>(mode === 'expo' ? 'expo' : 'grid');
  const [selected, setSelected] = useState<number | null>(null);
  const [busy, setBusy] = useState<null | { kind: 'status' | 'pickup' | 'recall' | 'priority' | 'item'; id: string }>(null);
  const [printing, setPrinting] = useState<string | null>(null);
  const [spinning, setSpinning] = useState(false);
  const [logoutAsk, setLogoutAsk] = useState(false);
  const logout = useLogoutMutation();
  const [newIds, setNewIds] = useState<ReadonlySet<string>>(new Set());
  const firstLoadDone = useRef(false);
  const audible = useWindowAudible();
  // The pass counts its waits in seconds; the board its ages in minutes.
  const now = useNow(view === 'expo' ? 1000 : AGE_TICK_MS);

  const soundsOn = useCallback(
    () => useAuthStore.getState().user?.alertSoundEnabled !== false && audible.current && document.visibilityState !== 'hidden',
    [audible],
  );
  const alert = useCallback((rush: boolean) => {
    if (!soundsOn()) return;
    if (rush) void playRushSound();
    else void playSound(NEW_KOT_SOUND, 0.7);
  }, [soundsOn]);

  const cards = useMemo(() => ticketsForTab(kots, tab), [kots, tab]);
  const waiting = useMemo(() => (view === 'expo' ? expoEntries(kots, now) : []), [view, kots, now]);
  const staleBoard = useCallback(() => client.invalidateQueries({ queryKey: [...queryKey(QUERY_ROOTS.kots)] }), [client]);

  // After the first load every pending ticket counts as new, with one alert for them all.
  useEffect(() => {
    if (firstLoadDone.current || !board.data) return;
    firstLoadDone.current = true;
    const pending = board.data.filter((k) => k.status === 'pending');
    if (pending.length === 0) return;
    setNewIds(new Set(pending.map((k) => k.id)));
    alert(pending.some((k) => k.priority === 'rush'));
  }, [board.data, alert]);

  // A ticket nobody has started keeps calling for attention.
  useEffect(() => {
    if (newIds.size === 0) return;
    const t = setInterval(() => alert(false), REPEAT_ALERT_MS);
    return () => clearInterval(t);
  }, [newIds.size, alert]);

  const dropNew = useCallback((id: string) => {
    setNewIds((s) => {
      if (!s.has(id)) return s;
      const next = new Set(s);
      next.delete(id);
      return next;
    });
  }, []);

  useKotEvents({
    station,
    enableSound: false,
    enableFlash: false,
    onKotCreated: (kot) => {
      setNewIds((s) => new Set(s).add(kot.id));
      alert(kot.priority === 'rush');
    },
    onKotStatusChanged: (p) => {
      if (p.oldStatus === 'pending') dropNew(p.kotId);
      // A cancelled ticket leaves the board on its event; the reload that follows agrees.
      if (p.newStatus === 'cancelled') client.setQueriesData<Kot[]>({ queryKey: kdsKeys.boards }, (old) => old && withoutTicket(old, p.kotId));
    },
    onKotItemCancelled: (p) => {
      client.setQueriesData<Kot[]>({ queryKey: kdsKeys.boards }, (old) => old && withLineQuantity(old, p.kotId, p.itemId, p.quantity));
    },
    onKotPriorityChanged: (p) => {
      if (p.newPriority === 'rush') alert(true);
    },
  });

  // The selection follows a shrinking tab to its last card.
  useEffect(() => {
    setSelected((s) => clampSelection(s, cards.length));
  }, [cards.length]);

  const run = useCallback(
    async (kind: NonNullable<typeof busy>['kind'], id: string, failure: string, call: () => Promise<unknown>, success?: string) => {
      if (busy) return;
      setBusy({ kind, id });
      try {
        await call();
        if (success) notify.success(success);
        await staleBoard();
      } catch (e) {
        notify.error(`${failure}${errorMessage(e) || 'Unknown error'}`);
      } finally {
        setBusy(null);
      }
    },
    [busy, staleBoard],
  );

  const advance = useCallback(
    (kot: Kot) => {
      const step = NEXT_STATUS[kot.status];
      if (!step) return;
      if (kot.status === 'ready') {
        void run('pickup', kot.id, 'Failed to confirm pickup: ', () => kotApi.pickupKotFromTerminal(kot.id), 'Pickup confirmed!');
        return;
      }
      if (step.next === 'acknowledged') dropNew(kot.id);
      void run('status', kot.id, 'Failed to update status: ', () => kotApi.updateKotStatus(kot.id, { status: step.next }));
    },
    [run, dropNew],
  );
  const pickup = (kot: Kot) => void run('pickup', kot.id, 'Failed to confirm pickup: ', () => kotApi.pickupKotFromTerminal(kot.id), 'Pickup confirmed!');
  const recall = (kot: Kot) => void run('recall', kot.id, 'Recall failed: ', () => kotApi.updateKotStatus(kot.id, { status: 'ready' }), 'KOT recalled to Ready status');
  const toggleRush = useCallback(
    (kot: Kot) => {
      if (kot.status === 'completed' || kot.status === 'cancelled') return;
      const rush = kot.priority !== 'rush';
      void run('priority', kot.id, 'Failed to update priority: ', async () => {
        await kotApi.updateKotPriority(kot.id, { priority: rush ? 'rush' : 'normal' });
        if (rush) alert(true);
      }, rush ? 'KOT marked as RUSH' : 'Rush priority removed');
    },
    [run, alert],
  );
  const toggleItem = (kot: Kot, itemId: string, done: boolean) =>
    void run('item', kot.id, 'Failed to update item: ', () => kotApi.updateKotItemStatus(kot.id, itemId, { status: done ? 'completed' : 'pending' }));
  const print = useCallback(
    async (kot: Kot) => {
      if (printing) {
        notify.warning('Print already in progress');
        return;
      }
      setPrinting(kot.id);
      try {
        const r = await printerApi.printKot(kot.id);
        if (r && (r as { success?: boolean }).success === false) notify.error(kotPrintFailureText([(r as { error?: string }).error ?? '']));
      } catch (e) {
        notify.error(kotPrintFailureText([errorMessage(e)]));
      } finally {
        setPrinting(null);
      }
    },
    [printing],
  );

  const refresh = useCallback(() => {
    setSpinning(true);
    setTimeout(() => setSpinning(false), 500);
    void board.refetch();
  }, [board]);

  // The food pass has its own window with this same board; it is only shown or hidden.
  const inExpoWindow = windowLabel() === EXPO_WINDOW;
  const expo = () =>
    (inExpoWindow ? kotApi.closeExpoWindow() : kotApi.openExpoWindow()).catch((e) => notify.error(errorMessage(e) || 'Unknown error'));

  const switchView = (v: View) => setView((cur) => (cur === v ? 'grid' : v));

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable)) return;
      if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return;
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      if (key === 'F5') {
        e.preventDefault();
        refresh();
        return;
      }
      if (key === 's') {
        switchView('summary');
        return;
      }
      if (cards.length === 0) return;
      const card = selected === null ? null : cards[selected];
      if (key === 'm') switchView('metrics');
      else if (key === 'ArrowRight' || key === 'ArrowDown') {
        e.preventDefault();
        setSelected((s) => moveSelection(s, cards.length, 'next'));
      } else if (key === 'ArrowLeft' || key === 'ArrowUp') {
        e.preventDefault();
        setSelected((s) => moveSelection(s, cards.length, 'previous'));
      } else if (key === 'Enter' || key === ' ') {
        if (!card) return;
        e.preventDefault();
        advance(card);
      } else if (key === 'p') {
        if (card) void print(card);
      } else if (key === 'r') {
        if (card) toggleRush(card);
      } else if (key === 'Escape') setSelected(null);
      else if (/^[1-9]$/.test(key)) {
        const i = Number(key) - 1;
        if (i < cards.length) setSelected(i);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [cards, selected, advance, print, toggleRush, refresh]);

  const rushCount = kots.filter((k) => k.priority === 'rush' && ['pending', 'acknowledged', 'preparing'].includes(k.status)).length;
  const kitchenUser = user && (user.role === 'kitchen' || user.role === 'bar');

  let body: React.ReactNode;
  if (board.isError) {
    body = <KdsBoardNotice state="failed" error={board.error} onRetry={() => void board.refetch()} />;
  } else if (board.isLoading) {
    body = <KdsBoardNotice state="loading" />;
  } else if (view === 'summary') {
    body = <SummaryView kots={kots} stationLabel={stationLabel} />;
  } else if (view === 'metrics') {
    body = <MetricsView station={station} stationLabel={stationLabel} />;
  } else if (view === 'expo') {
    body = <ExpoQueue entries={waiting} busyId={busy?.id ?? null} onPickup={(e) => pickup(e.kot)} />;
  } else if (cards.length === 0) {
    body = <KdsBoardNotice state="empty" stationLabel={stationLabel} open={open} tab={tab} />;
  } else {
    body = (
      <div className="grid grid-cols-1 content-start gap-3 p-3 min-[480px]:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4" data-testid="kds-grid">
        {cards.map((kot, i) => (
          <KdsCard
            key={kot.id}
            kot={kot}
            position={i + 1}
            minutes={ageMinutes(kot.createdAt, now)}
            urgency={urgency(kot.status, ageMinutes(kot.createdAt, now), thresholds)}
            selected={selected === i}
            isNew={newIds.has(kot.id)}
            busy={busy !== null}
            confirming={busy?.kind === 'pickup' && busy.id === kot.id}
            recalling={busy?.kind === 'recall' && busy.id === kot.id}
            printing={printing === kot.id}
            onSelect={() => setSelected(i)}
            onAdvance={() => advance(kot)}
            onPickup={() => pickup(kot)}
            onRecall={() => recall(kot)}
            onToggleRush={() => toggleRush(kot)}
            onPrint={() => void print(kot)}
            onToggleItem={(itemId, done) => toggleItem(kot, itemId, done)}
          />
        ))}
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 flex-col bg-background text-foreground" data-testid="kitchen-display">
      <header ref={topBar} className="flex flex-wrap items-center gap-2 border-b px-3 py-2">
        {onBack && (
          <Button variant="outline" className="h-11" onClick={onBack}>
            <ArrowLeft className="h-4 w-4" />
            Billing
          </Button>
        )}
        {/* Opened from the till, the board says in its name's room what stands wrong on the terminal. */}
        <NoticeSlot>
          <h1 className="text-2xl font-black">KDS</h1>
        </NoticeSlot>
        <select
          aria-label="Station"
          className="h-11 rounded-md border bg-background px-2 text-base"
          value={station ?? ''}
          onChange={(e) => chooseStation(e.target.value || null)}
        >
          <option value="">All Stations</option>
          {(stations.data ?? []).map((s) => (
            <option key={s.id} value={s.name}>
              {s.displayName}
            </option>
          ))}
        </select>
        <KdsStatusTabs open={open} tab={tab} onTab={setTab} className="hidden lg:flex" />
        <select aria-label="Status tab" className="h-11 rounded-md border bg-background px-2 lg:hidden" value={tab} onChange={(e) => setTab(e.target.value as KdsTab)}>
          {KDS_TABS.map((t) => {
            const n = tabBadge(open, t.key);
            return (
              <option key={t.key} value={t.key}>
                {t.label}
                {n !== null ? ` (${n})` : ''}
              </option>
            );
          })}
        </select>
        <div className="hidden gap-1 lg:flex" role="group" aria-label="View">
          {VIEWS.map((v) => (
            <Button key={v.key} variant={view === v.key ? 'default' : 'outline'} className="h-10" aria-pressed={view === v.key} onClick={() => setView(v.key)}>
              <span className="hidden xl:inline">{v.label}</span>
              <span className="xl:hidden">{v.short}</span>
            </Button>
          ))}
        </div>
        <select aria-label="View" className="h-11 rounded-md border bg-background px-2 lg:hidden" value={view} onChange={(e) => setView(e.target.value as View)}>
          {VIEWS.map((v) => (
            <option key={v.key} value={v.key}>
              {v.short}
            </option>
          ))}
        </select>
        <div className="ml-auto flex items-center gap-2">
          <Button variant="outline" className="h-11" onClick={() => void expo()}>
            {inExpoWindow ? 'Hide Expo Window' : 'Expo Window'}
          </Button>
          {onOpenPrinterSettings && (
            <Button variant="outline" className="h-11" aria-label="Printer Settings" title="Printer Settings" onClick={onOpenPrinterSettings}>
              <Printer className="h-4 w-4" />
            </Button>
          )}
          <Button variant="outline" className="h-11" onClick={refresh} aria-label="Refresh (F5)" title="Refresh (F5)">
            <RefreshCw className={mergeClasses('h-4 w-4', spinning && 'animate-spin')} />
          </Button>
          {kitchenUser && (
            <>
              <span className="font-semibold">{user.displayName}</span>
              <Button variant="outline" className="h-11" aria-label="Logout" onClick={() => setLogoutAsk(true)}>
                <LogOut className="h-4 w-4" />
              </Button>
            </>
          )}
          <Clock />
        </div>
      </header>
      {rushCount > 0 && (
        <div className="animate-pulse bg-red-600 px-4 py-1 text-center text-lg font-black text-white" role="status">
          <span className="sm:hidden">{rushBannerText(rushCount, false)}</span>
          <span className="hidden sm:inline">{rushBannerText(rushCount, true)}</span>
        </div>
      )}
      <main className="flex min-h-0 flex-1 flex-col overflow-y-auto">{body}</main>
      <footer className="flex flex-wrap gap-x-4 border-t px-3 py-1 text-sm text-muted-foreground" data-testid="kds-footer">
        <span>
          {view === 'expo' ? `${waiting.length} ready` : kotCountText(cards.length)}
          {selected !== null && view !== 'expo' && ` • #${selected + 1} selected`}
        </span>
        <span>←→ Nav</span>
        <span>Enter Advance</span>
        <span>R Rush</span>
        <span>P Print</span>
        <span>1-9 Select</span>
      </footer>
      <ConfirmDialog
        open={logoutAsk}
        onClose={() => setLogoutAsk(false)}
        title="Confirm Logout"
        description="Are you sure you want to logout from the KDS?"
        cancelText="Cancel"
        confirmText="Logout"
        onConfirm={() => {
          setLogoutAsk(false);
          logout.mutate();
        }}
      />
    </div>
  );
}

/**
 * The board in the program's window, or, in a plain browser (a kitchen screen on the LAN,
 * which has no command bridge), the board that signs in over HTTP. Both hosts define the
 * bridge before any script of the page runs, so there is nothing to wait for.
 */
export function KitchenDisplayPage(props: KitchenDisplayProps) {
  const [search] = useSearchParams();
  const mode = search.get('mode') === 'expo' ? 'expo' : 'board';
  if (isDesktopShell()) return <KitchenDisplay {...props} mode={mode} />;
  return <KdsBrowserDisplay routeStation={props.routeStation ?? null} expo={mode === 'expo'} />;
}
