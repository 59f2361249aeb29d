// The board's two other views: the all-day item summary and the day's performance.
import type { Kot } from '@/lib/bindings';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { DURATION_BOUNDS, capitalize, durationBand, durationText, inKotsText, summarize, type Band } from '../rules';
import { useMetrics } from '../hooks/kds-queries';

const BAND_TEXT: Record<Band, string> = {
  good: 'text-green-600 dark:text-green-400',
  fair: 'text-yellow-600 dark:text-yellow-400',
  slow: 'text-red-600 dark:text-red-400',
};

function Counter({ label, value }: { label: string; value: number }) {
  return (
    <div className="rounded-lg border bg-card p-4">
      <div className="text-sm text-muted-foreground">{label}</div>
      <div className="text-3xl font-black">{value}</div>
    </div>
  );
}

export function SummaryView({ kots, stationLabel }: { kots: Kot[]; stationLabel: string | null }) {
  const { activeKots, groups } = summarize(kots);
  const totalQuantity = groups.reduce((n, g) => n + g.totalQuantity, 0);
  return (
    <section className="flex flex-col gap-4 p-4" aria-label="All-Day Summary">
      <div className="grid grid-cols-3 gap-3">
        <Counter label="Active KOTs" value={activeKots} />
        <Counter label="Unique Items" value={groups.length} />
        <Counter label="Total Quantity" value={totalQuantity} />
      </div>
      <div className="flex items-baseline justify-between">
        <h2 className="text-xl font-bold">All-Day Summary{stationLabel ? ` (${stationLabel})` : ''}</h2>
        <span className="text-sm text-muted-foreground">Sorted by quantity</span>
      </div>
      {groups.length === 0 ? (
        <p className="py-10 text-center text-muted-foreground">No active items to display</p>
      ) : (
        <ul className="divide-y rounded-lg border bg-card">
          {groups.map((g) => (
            <li key={`${g.itemName}|${g.variantName ?? ''}`} className="flex items-center gap-4 px-4 py-3" data-testid="summary-row">
              <div className="min-w-0 flex-1">
                <div className="text-lg font-semibold">
                  {g.itemName}
                  {g.variantName && <span className="ml-2 text-muted-foreground">{g.variantName}</span>}
                </div>
                <div className="text-sm text-muted-foreground">
                  {inKotsText(g.kotCount)}
                  {g.stations.length > 1 && ` · ${g.stations.map(capitalize).join(', ')}`}
                </div>
              </div>
              <div className="text-3xl font-black">{g.totalQuantity}</div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Figure({ label, minutes, bounds }: { label: string; minutes: number; bounds: readonly [number, number] }) {
  return (
    <div className="rounded-lg border bg-card p-4">
      <div className="text-sm text-muted-foreground">{label}</div>
      <div className={mergeClasses('text-3xl font-black', durationText(minutes) !== 'N/A' && BAND_TEXT[durationBand(minutes, bounds)])}>{durationText(minutes)}</div>
    </div>
  );
}

export function MetricsView({ station, stationLabel }: { station: string | null; stationLabel: string | null }) {
  const q = useMetrics(station, true);
  const heading = (
    <div>
      <h2 className="text-xl font-bold">Performance Metrics{stationLabel ? ` (${stationLabel})` : ''}</h2>
      <p className="text-sm text-muted-foreground">Today&apos;s data - refreshes every minute</p>
    </div>
  );
  if (q.isError) return <section className="flex flex-col gap-4 p-4">{heading}<p className="text-red-600">Failed to load metrics: {errorMessage(q.error)}</p></section>;
  const m = q.data;
  if (!m) return <section className="flex flex-col gap-4 p-4">{heading}{!q.isLoading && <p>No metrics data available</p>}</section>;
  return (
    <section className="flex flex-col gap-4 p-4" aria-label="Performance Metrics">
      {heading}
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <div className="rounded-lg border bg-card p-4">
          <div className="text-sm text-muted-foreground">Completed Today</div>
          <div className="text-3xl font-black">{m.completedToday}</div>
        </div>
        <Figure label="Avg Ticket Time" minutes={m.avgTicketTimeMins} bounds={DURATION_BOUNDS.ticket} />
        <Figure label="Avg Acknowledge" minutes={m.avgAcknowledgeTimeMins} bounds={DURATION_BOUNDS.acknowledge} />
        <Figure label="Avg Prepare" minutes={m.avgPrepareTimeMins} bounds={DURATION_BOUNDS.prepare} />
      </div>
      {m.completedToday === 0 && (
        <div className="rounded-lg border border-dashed p-6 text-center">
          <p className="font-semibold">No completed KOTs today</p>
          <p className="text-sm text-muted-foreground">Metrics will appear once orders are processed</p>
        </div>
      )}
      <h3 className="text-lg font-bold">Station Performance</h3>
      <ul className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
        {m.metricsByStation.map((s) => (
          <li key={s.station} className="rounded-lg border bg-card p-4">
            <div className="font-semibold">{capitalize(s.station)}</div>
            <div className="text-sm">
              <span className="text-2xl font-black">{s.completedCount}</span> completed
            </div>
            <div className="text-sm">
              <span className={mergeClasses('font-bold', durationText(s.avgTicketTimeMins) !== 'N/A' && BAND_TEXT[durationBand(s.avgTicketTimeMins, DURATION_BOUNDS.ticket)])}>
                {durationText(s.avgTicketTimeMins)}
              </span>{' '}
              avg time
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
