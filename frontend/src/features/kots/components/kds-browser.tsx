// The kitchen display in a plain browser on the restaurant's network: its own sign-in as a
// kitchen, manager or owner user, then the same board as the desktop's, fed by the primary
// terminal's local web server and its WebSocket instead of the command bridge.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useInfiniteQuery, useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { LogOut, RefreshCw } from '@/components/ui/icons';
import type { Kot } from '@/lib/bindings';
import { formatTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { KdsAuthError, boardAddress, expoAddress, kdsHttpApi, kdsSocketUrl, nextAttempt, storedAuth, tabId, type KdsAuth, type KdsUser } from '../kds-http';
import { KDS_TABS, NEXT_STATUS, ageMinutes, boardTickets, kotCountText, tabCount, ticketsForTab, urgency, waitStatus, type KdsTab, type OpenTickets } from '../rules';

const NOTHING_OPEN: OpenTickets = { pending: 0, acknowledged: 0, preparing: 0, ready: 0 };
import { KdsBoardNotice, KdsStatusTabs } from './kds-board-parts';
import { KdsCard } from './kds-card';
import { ExpoQueue } from './kds-expo';
import './kds.css';

const PIN_KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'Clear', '0', 'Back'];
const BROWSER_KEYS = ['kds-browser'] as const;

function KdsSignIn({ onSignedIn }: { onSignedIn: (auth: KdsAuth) => void }) {
  const users = useQuery({ queryKey: [...BROWSER_KEYS, 'users'], queryFn: kdsHttpApi.users });
  const [chosen, setChosen] = useState<KdsUser | null>(null);
  const [mode, setMode] = useState<'pin' | 'password'>('pin');
  const [pin, setPin] = useState('');
  const [password, setPassword] = useState('');
  const [shown, setShown] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  const choose = (u: KdsUser) => {
    setChosen(u);
    setPin('');
    setPassword('');
    setError(null);
    if (!u.hasPin) setMode('password');
  };
  const switchMode = (m: 'pin' | 'password') => {
    setMode(m);
    setPin('');
    setPassword('');
    setError(null);
  };
  const typePin = (value: string) => setPin(value.replace(/\D/g, '').slice(0, 6));
  const pressKey = (key: string) => {
    if (key === 'Clear') setPin('');
    else if (key === 'Back') setPin((p) => p.slice(0, -1));
    else typePin(pin + key);
  };
  const reveal = () => {
    setShown(true);
    setTimeout(() => setShown(false), 2000);
  };

  const submit = async () => {
    if (!chosen) return setError('Please select a user');
    if (mode === 'pin' && pin.length < 4) return setError('Please enter a 4-6 digit PIN');
    if (mode === 'password' && !password) return setError('Please enter your password');
    setBusy(true);
    setError(null);
    try {
      onSignedIn(await kdsHttpApi.login(chosen.username, mode, mode === 'pin' ? pin : password));
    } catch (e) {
      setError(errorMessage(e) || 'Login failed');
      setPin('');
      setPassword('');
      field.current?.focus();
    } finally {
      setBusy(false);
    }
  };
  const ready = Boolean(chosen) && (mode === 'pin' ? pin.length >= 4 : password.length > 0);

  return (
    <div className="flex min-h-full items-center justify-center bg-background p-4 text-foreground" data-testid="kds-sign-in">
      <form
        className="flex w-full max-w-md flex-col gap-4 rounded-lg border bg-card p-6 shadow"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <div className="text-center">
          <h1 className="text-2xl font-black">Kitchen Display System</h1>
          <p className="text-muted-foreground">Sign in to access the kitchen display</p>
        </div>
        <div role="radiogroup" aria-label="User" className="grid grid-cols-2 gap-2">
          {users.isError && <p className="col-span-2 text-red-600">{errorMessage(users.error) || 'Failed to fetch users'}</p>}
          {(users.data ?? []).map((u) => (
            <button
              key={u.id}
              type="button"
              role="radio"
              aria-checked={chosen?.id === u.id}
              onClick={() => choose(u)}
              className={mergeClasses('min-h-12 rounded-md border px-3 text-left', chosen?.id === u.id && 'border-primary bg-primary/10 font-semibold')}
            >
              <span className="block">{u.displayName}</span>
              <span className="block text-xs capitalize text-muted-foreground">{u.role}</span>
            </button>
          ))}
        </div>
        <div className="flex gap-2" role="group" aria-label="Sign-in mode">
          <Button type="button" className="h-11 flex-1" variant={mode === 'pin' ? 'default' : 'outline'} disabled={chosen?.hasPin === false} onClick={() => switchMode('pin')}>
            PIN
          </Button>
          <Button type="button" className="h-11 flex-1" variant={mode === 'password' ? 'default' : 'outline'} onClick={() => switchMode('password')}>
            Password
          </Button>
        </div>
        {mode === 'pin' ? (
          <div className="flex flex-col items-center gap-3">
            <input
              ref={field}
              aria-label="PIN"
              inputMode="numeric"
              type="password"
              autoComplete="off"
              className="h-12 w-full rounded-md border bg-background px-3 text-center text-2xl tracking-widest"
              value={pin}
              onChange={(e) => typePin(e.target.value)}
            />
            <div className="flex gap-2" aria-hidden="true">
              {Array.from({ length: 6 }, (_, i) => (
                <span key={i} className={mergeClasses('h-3 w-3 rounded-full border', i < pin.length && 'bg-foreground')} />
              ))}
            </div>
            <div className="grid w-full grid-cols-3 gap-2">
              {PIN_KEYS.map((k) => (
                <Button key={k} type="button" variant="outline" className="h-12 text-lg" onClick={() => pressKey(k)}>
                  {k}
                </Button>
              ))}
            </div>
          </div>
        ) : (
          <div className="flex gap-2">
            <input
              ref={field}
              aria-label="Password"
              type={shown ? 'text' : 'password'}
              className="h-12 flex-1 rounded-md border bg-background px-3"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            <Button type="button" variant="outline" className="h-12" onClick={reveal}>
              Show
            </Button>
          </div>
        )}
        {error && (
          <p role="alert" className="text-center font-semibold text-red-600">
            {error}
          </p>
        )}
        <Button type="submit" className="h-12 text-lg" disabled={!ready || busy}>
          {busy ? 'Signing in...' : 'Access KDS'}
        </Button>
        <p className="text-center text-sm text-muted-foreground">Only kitchen, manager, and owner roles can access KDS</p>
      </form>
    </div>
  );
}

type SocketState = 'connecting' | 'open' | 'closed' | 'replaced';

/**
 * How the display knows its server is there. A browser sees no WebSocket pings, and a server
 * that has frozen keeps its connections open, so the display asks in text every second and
 * counts the server gone once it has heard nothing for `liveSilenceMs`: "Live" then gives way
 * within 5 s, as the till's sync badge does. An attempt that has not opened within
 * `connectTimeoutMs` is dropped for a fresh one, and attempts go on for as long as the page is
 * open: a kitchen screen that gave up would stay dark after the server came back.
 */
const KDS_SOCKET_TIMING = { lookEveryMs: 500, askEveryMs: 1_000, liveSilenceMs: 2_500, connectTimeoutMs: 4_000, retryAfterMs: 1_000 } as const;

/** A kitchen message as the board reads it: its type, and the station it is about when it names one. */
interface KitchenMessage {
  type: string;
  station: string | null;
}

/**
 * The display's WebSocket: every kitchen message goes to `onMessage`; 4000 means another tab
 * took the device over. Each attempt names this tab and counts up, so that of this tab's
 * attempts the server keeps the latest, however many it takes at once after a stall, and
 * only one attempt is ever open at a time: a new one drops the one before.
 */
function useKdsSocket(auth: KdsAuth, onMessage: (message: KitchenMessage) => void) {
  const [state, setState] = useState<SocketState>('connecting');
  const [generation, setGeneration] = useState(0);
  const handler = useRef(onMessage);
  handler.current = onMessage;
  useEffect(() => {
    const timing = KDS_SOCKET_TIMING;
    let socket: WebSocket | null = null;
    let retry: ReturnType<typeof setTimeout> | null = null;
    let watch: ReturnType<typeof setInterval> | null = null;
    let stopped = false;
    let lastHeard = 0;
    let lastAsked = 0;
    let opened = false;
    let everOpened = false;
    let tab = tabId();
    // Lets go of a socket whatever its state: a frozen server never answers the close.
    const drop = (s: WebSocket | null) => {
      if (!s) return;
      s.onopen = s.onmessage = s.onclose = s.onerror = null;
      try {
        s.close();
      } catch {
        /* already gone */
      }
    };
    const again = () => {
      if (stopped) return;
      if (watch) clearInterval(watch);
      watch = null;
      drop(socket);
      socket = null;
      setState('closed');
      if (retry) clearTimeout(retry);
      retry = setTimeout(connect, timing.retryAfterMs);
    };
    const connect = () => {
      if (stopped) return;
      setState((s) => (s === 'closed' ? s : 'connecting'));
      const s = new WebSocket(kdsSocketUrl(auth, window.location, { id: tab, attempt: nextAttempt() }));
      socket = s;
      opened = false;
      lastHeard = Date.now();
      s.onopen = () => {
        opened = true;
        lastHeard = Date.now();
        setState('open');
        // What changed while the server was away came with no message: read the board again.
        if (everOpened) handler.current({ type: '', station: null });
        everOpened = true;
      };
      s.onmessage = (e) => {
        lastHeard = Date.now();
        try {
          const message = JSON.parse(String(e.data)) as { type?: string; payload?: { type?: string; station?: string; kot?: { station?: string } } };
          if (message.type === 'connected' || message.type === 'pong') return;
          const p = message.payload;
          handler.current({ type: p?.type ?? '', station: p?.kot?.station ?? p?.station ?? null });
        } catch {
          /* not one of ours */
        }
      };
      s.onclose = (e) => {
        if (stopped || socket !== s) return;
        if (e.code === 4000) {
          if (watch) clearInterval(watch);
          watch = null;
          socket = null;
          setState('replaced');
          return;
        }
        // A later attempt under this tab's name holds the device, yet this was our latest: another
        // page has the same name (a duplicated tab). This tab takes a name of its own.
        if (e.code === 4002) tab = tabId(sessionStorage, true);
        again();
      };
      if (watch) clearInterval(watch);
      watch = setInterval(() => {
        if (socket !== s) return;
        const silent = Date.now() - lastHeard;
        if (!opened) {
          if (silent > timing.connectTimeoutMs) again();
          return;
        }
        if (silent > timing.liveSilenceMs) {
          console.warn('KDS server silent, reconnecting');
          again();
          return;
        }
        if (s.readyState === WebSocket.OPEN && Date.now() - lastAsked >= timing.askEveryMs) {
          lastAsked = Date.now();
          s.send('{"type":"ping"}');
        }
      }, timing.lookEveryMs);
    };
    connect();
    return () => {
      stopped = true;
      if (retry) clearTimeout(retry);
      if (watch) clearInterval(watch);
      drop(socket);
    };
  }, [auth, generation]);
  return { state, reconnect: () => setGeneration((g) => g + 1) };
}

/**
 * Keeps a board that has loaded every ticket of its question (`key`) whole. A refetch reads again
 * only as many pages as were loaded, so a ticket that comes after a full last page would wait on
 * a page nobody asked for; here the pages that follow are read by themselves for as long as the
 * board once held everything. Whether it holds everything (its "Show more" then has nothing to
 * offer the kitchen) is the answer.
 */
interface LoadedPages {
  isSuccess: boolean;
  isFetching: boolean;
  hasNextPage: boolean;
  fetchNextPage: () => Promise<unknown>;
}

function useStaysWhole(pages: LoadedPages, key: string, active: boolean): boolean {
  const wholeKeys = useRef(new Set<string>());
  const { isSuccess, isFetching, hasNextPage, fetchNextPage } = pages;
  const whole = wholeKeys.current.has(key);
  useEffect(() => {
    if (!active || !isSuccess || isFetching) return;
    if (!hasNextPage) wholeKeys.current.add(key);
    else if (wholeKeys.current.has(key)) void fetchNextPage();
  }, [active, key, isSuccess, isFetching, hasNextPage, fetchNextPage]);
  return whole || (isSuccess && !hasNextPage);
}

function KdsBrowserBoard({
  auth,
  routeStation,
  expo,
  onSignedOut,
}: {
  auth: KdsAuth;
  routeStation: string | null;
  expo: boolean;
  onSignedOut: (notice?: string) => void;
}) {
  const client = useQueryClient();
  const navigate = useNavigate();
  const [tab, setTab] = useState<KdsTab>('active');
  const [busy, setBusy] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, []);

  const station = routeStation;
  const reload = useCallback(() => client.invalidateQueries({ queryKey: [...BROWSER_KEYS] }), [client]);
  const socket = useKdsSocket(auth, (message) => {
    if (message.type === 'kds_session_invalidated') {
      void kdsHttpApi.logout();
      onSignedOut('KDS PIN was changed. Please log in again.');
      return;
    }
    // Another station's new ticket, move or rush changes nothing on this station's screen.
    const elsewhere = station && message.station && message.station !== station;
    if (elsewhere && message.type !== 'kot_item_status_changed') return;
    void reload();
  });
  // The board is asked for what it shows: this station's tickets of the tab on screen, in the
  // order the kitchen works them, a page at a time (the pages after the first only once the
  // kitchen asks for them), with what the kitchen has open beside every page.
  const statuses = KDS_TABS.find((t) => t.key === tab)!.statuses;
  const board = useInfiniteQuery({
    queryKey: [...BROWSER_KEYS, 'kots', station, tab],
    queryFn: ({ pageParam }) => kdsHttpApi.boardPage(pageParam),
    initialPageParam: boardAddress(station, statuses),
    getNextPageParam: (last) => last.next ?? undefined,
    select: (data) => ({ kots: boardTickets(data.pages.flatMap((p) => p.kots)), open: data.pages[0]?.open ?? null }),
    enabled: !expo,
    staleTime: 2_000,
    refetchInterval: socket.state === 'open' ? 30_000 : 3_000,
  });
  const pass = useInfiniteQuery({
    queryKey: [...BROWSER_KEYS, 'expo', station],
    queryFn: ({ pageParam }) => kdsHttpApi.expoPage(pageParam),
    initialPageParam: expoAddress(station),
    getNextPageParam: (last) => last.next ?? undefined,
    select: (data) => ({ entries: data.pages.flatMap((p) => p.entries), open: data.pages[0]?.open ?? null }),
    enabled: expo,
    staleTime: 2_000,
    refetchInterval: socket.state === 'open' ? 30_000 : 3_000,
  });
  const settings = useQuery({ queryKey: [...BROWSER_KEYS, 'settings'], queryFn: kdsHttpApi.settings, staleTime: 60_000 });
  const thresholds = { warningThreshold: settings.data?.warningThreshold || 10, overdueThreshold: settings.data?.overdueThreshold || 15 };

  useEffect(() => {
    const failure = board.error ?? pass.error ?? settings.error;
    if (failure instanceof KdsAuthError) onSignedOut('Session expired. Please log in again.');
  }, [board.error, pass.error, settings.error, onSignedOut]);

  const kots = useMemo(() => board.data?.kots ?? [], [board.data]);
  const entries = useMemo(() => pass.data?.entries ?? [], [pass.data]);
  // Every count is what the kitchen has open, as the latest answer said; a tab opened for the
  // first time keeps the counts it had until its own answer comes.
  const answered = (expo ? pass.data?.open : board.data?.open) ?? null;
  const [lastOpen, setLastOpen] = useState<OpenTickets>(NOTHING_OPEN);
  useEffect(() => {
    if (answered) setLastOpen(answered);
  }, [answered]);
  const open = answered ?? lastOpen;
  // The stations this screen has seen tickets of, so that a station's own board still offers the others.
  const [seenStations, setSeenStations] = useState<readonly string[]>([]);
  useEffect(() => {
    const shown = [...kots.map((k) => k.station), ...entries.map((e) => e.kot.station)];
    setSeenStations((seen) => {
      const more = shown.filter((s) => !seen.includes(s));
      return more.length === 0 ? seen : [...new Set([...seen, ...more])].sort();
    });
  }, [kots, entries]);
  const stations = station && !seenStations.includes(station) ? [...seenStations, station].sort() : seenStations;
  const cards = useMemo(() => ticketsForTab(kots, tab), [kots, tab]);
  // The tab's own count: the kitchen's, however many of its cards are loaded (the history tab has none).
  const tabTotal = tabCount(open, tab) ?? cards.length;
  // The waits go on between reads: each is the server's figure plus the time since it came.
  const waiting = useMemo(() => {
    const since = Math.max(0, Math.floor((now - pass.dataUpdatedAt) / 1000));
    return entries.map((e) => ({ ...e, waitTimeSeconds: e.waitTimeSeconds + since, waitStatus: waitStatus(e.waitTimeSeconds + since) }));
  }, [entries, pass.dataUpdatedAt, now]);
  const boardWhole = useStaysWhole(board, JSON.stringify([station, tab]), !expo);
  const passWhole = useStaysWhole(pass, JSON.stringify([station]), expo);
  const shownPages = expo ? pass : board;
  const shownWhole = expo ? passWhole : boardWhole;
  const notShown = expo ? open.ready - waiting.length : tabTotal - cards.length;

  const run = async (id: string, failure: string, action: () => Promise<unknown>, success?: string) => {
    if (busy) return;
    setBusy(id);
    try {
      await action();
      if (success) notify.success(success);
      await reload();
    } catch (e) {
      notify.error(`${failure}${errorMessage(e) || 'Unknown error'}`);
      if (e instanceof KdsAuthError) onSignedOut('Session expired. Please log in again.');
    } finally {
      setBusy(null);
    }
  };
  const pickup = (kot: Kot) => void run(kot.id, 'Failed to confirm pickup: ', () => kdsHttpApi.setStatus(kot.id, 'completed'), 'Pickup confirmed!');
  const advance = (kot: Kot) => {
    if (kot.status === 'ready') return pickup(kot);
    const step = NEXT_STATUS[kot.status];
    if (step) void run(kot.id, 'Failed to update status: ', () => kdsHttpApi.setStatus(kot.id, step.next));
  };

  if (socket.state === 'replaced') {
    return (
      <div className="flex min-h-full flex-col items-center justify-center gap-4 p-8 text-center" data-testid="kds-replaced">
        <h1 className="text-2xl font-black">Connection Replaced</h1>
        <p className="max-w-lg text-muted-foreground">
          This KDS session was disconnected because the same device connected from another tab or browser window. Only one connection per device is allowed.
        </p>
        <Button className="h-12" onClick={socket.reconnect}>
          Reconnect Here
        </Button>
        <p className="text-sm text-muted-foreground">Note: Reconnecting will disconnect the other tab.</p>
      </div>
    );
  }

  let body: React.ReactNode;
  if (expo) {
    if (pass.isError && !(pass.error instanceof KdsAuthError)) {
      body = <KdsBoardNotice state="failed" error={pass.error} onRetry={() => void pass.refetch()} />;
    } else if (pass.isLoading) {
      body = <KdsBoardNotice state="loading" />;
    } else {
      body = <ExpoQueue entries={waiting} busyId={busy} onPickup={(e) => pickup(e.kot)} />;
    }
  } else if (board.isError && !(board.error instanceof KdsAuthError)) {
    body = <KdsBoardNotice state="failed" error={board.error} onRetry={() => void board.refetch()} />;
  } else if (board.isLoading) {
    body = <KdsBoardNotice state="loading" />;
  } else if (cards.length === 0) {
    body = <KdsBoardNotice state="empty" stationLabel={station} open={open} tab={tab} />;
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
            selected={false}
            isNew={false}
            busy={busy !== null}
            confirming={false}
            recalling={false}
            printing={false}
            onSelect={() => undefined}
            onAdvance={() => advance(kot)}
            onPickup={() => pickup(kot)}
            onRecall={() => void run(kot.id, 'Recall failed: ', () => kdsHttpApi.setStatus(kot.id, 'ready'), 'KOT recalled to Ready status')}
            onToggleRush={() =>
              void run(kot.id, 'Failed to update priority: ', () => kdsHttpApi.setPriority(kot.id, kot.priority === 'rush' ? 'normal' : 'rush'))
            }
            onPrint={() => notify.info('Printing not available in browser mode')}
            onToggleItem={(itemId, done) => void run(kot.id, 'Failed to update item: ', () => kdsHttpApi.setItemStatus(kot.id, itemId, done ? 'completed' : 'pending'))}
          />
        ))}
      </div>
    );
  }

  return (
    <div className="flex min-h-full flex-col bg-background text-foreground" data-testid="kitchen-display">
      <header className="flex flex-wrap items-center gap-2 border-b px-3 py-2">
        <h1 className="text-2xl font-black">{expo ? 'Expo: Food Pass' : 'KDS'}</h1>
        <select
          aria-label="Station"
          className="h-11 rounded-md border bg-background px-2 text-base"
          value={station ?? ''}
          onChange={(e) => navigate((e.target.value ? `/kds/${encodeURIComponent(e.target.value)}` : '/kds') + (expo ? '?mode=expo' : ''))}
        >
          <option value="">All Stations</option>
          {stations.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
        {expo ? (
          <Button variant="outline" className="h-11" onClick={() => navigate(station ? `/kds/${encodeURIComponent(station)}` : '/kds')}>
            Kitchen Board
          </Button>
        ) : (
          // A phone's width holds only some of the tabs: the row scrolls rather than spill off the page.
          <KdsStatusTabs open={open} tab={tab} onTab={setTab} className="flex max-w-full overflow-x-auto" />
        )}
        <div className="ml-auto flex items-center gap-2">
          {!expo && (
            <Button variant="outline" className="h-11" onClick={() => navigate(`${station ? `/kds/${encodeURIComponent(station)}` : '/kds'}?mode=expo`)}>
              Expo View
            </Button>
          )}
          <Button variant="outline" className="h-11" aria-label="Refresh (F5)" title="Refresh (F5)" onClick={() => void (expo ? pass.refetch() : board.refetch())}>
            <RefreshCw className="h-4 w-4" />
          </Button>
          <span className="font-semibold">{auth.user.displayName}</span>
          <Button
            variant="outline"
            className="h-11"
            aria-label="Logout"
            onClick={() => {
              void kdsHttpApi.logout();
              onSignedOut();
            }}
          >
            <LogOut className="h-4 w-4" />
          </Button>
          <span className="tabular-nums text-lg font-semibold" data-testid="kds-clock">{formatTime(new Date(now))}</span>
        </div>
      </header>
      {socket.state === 'closed' && (
        // The footer is far below the tickets on a phone: a lost link is said where it is seen.
        <div role="status" className="bg-amber-500 px-3 py-1 text-center font-semibold text-amber-950" data-testid="kds-link-lost">
          Reconnecting... Tickets may be out of date.
        </div>
      )}
      <main className="flex min-h-0 flex-1 flex-col">
        {body}
        {shownPages.hasNextPage && !shownWhole && (
          // The kitchen's first screen holds what has waited longest; the later tickets come on asking.
          <div className="flex justify-center p-3">
            <Button variant="outline" className="h-11" disabled={shownPages.isFetchingNextPage} onClick={() => void shownPages.fetchNextPage()}>
              {shownPages.isFetchingNextPage ? 'Loading...' : notShown > 0 ? `Show ${notShown} more` : 'Show more tickets'}
            </Button>
          </div>
        )}
      </main>
      <footer className="flex flex-wrap gap-x-4 border-t px-3 py-1 text-sm text-muted-foreground" data-testid="kds-footer">
        <span>
          {expo ? `${open.ready} ready` : kotCountText(tabTotal)} • Browser
        </span>
        <span>{socket.state === 'open' ? 'Live' : 'Reconnecting...'}</span>
      </footer>
    </div>
  );
}

/** The whole browser mode: the sign-in screen until a sign-in is stored, then the board (or the pass). */
export function KdsBrowserDisplay({ routeStation = null, expo = false }: { routeStation?: string | null; expo?: boolean }) {
  const [auth, setAuth] = useState<KdsAuth | null>(() => storedAuth());
  const signedOut = useCallback((notice?: string) => {
    if (notice) notify.warning(notice);
    setAuth(null);
  }, []);
  if (!auth) return <KdsSignIn onSignedIn={setAuth} />;
  return <KdsBrowserBoard auth={auth} routeStation={routeStation} expo={expo} onSignedOut={signedOut} />;
}
