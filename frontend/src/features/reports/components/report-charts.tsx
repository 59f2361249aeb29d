// The two charts of the inventory reports, drawn as SVG: a pie with labelled slices and a
// legend, and a daily line against a dashed target. Each mark carries its figure as a title,
// which the browser shows as the tooltip.
import type { Slice, TrendPoint } from '../inventory-report-rules';
import { percentTicks } from '../inventory-report-rules';

const point = (cx: number, cy: number, r: number, angle: number) => [cx + r * Math.sin(angle), cy - r * Math.cos(angle)] as const;

function arc(cx: number, cy: number, r: number, from: number, to: number): string {
  const [x1, y1] = point(cx, cy, r, from);
  const [x2, y2] = point(cx, cy, r, to);
  const large = to - from > Math.PI ? 1 : 0;
  return `M ${cx} ${cy} L ${x1} ${y1} A ${r} ${r} 0 ${large} 1 ${x2} ${y2} Z`;
}

export function PieChart({ title, slices, height, outerRadius, formatValue }: { title: string; slices: Slice[]; height: number; outerRadius: number; formatValue: (v: number) => string }) {
  const total = slices.reduce((sum, s) => sum + Math.max(s.value, 0), 0);
  const width = 640;
  const cx = width / 2;
  const cy = height / 2;
  let angle = 0;
  const marks = slices.map((s) => {
    const share = total > 0 ? Math.max(s.value, 0) / total : 0;
    const from = angle;
    angle += share * 2 * Math.PI;
    return { slice: s, from, to: angle, share };
  });
  return (
    <figure className="space-y-2" aria-label={title}>
      <svg viewBox={`0 0 ${width} ${height}`} height={height} className="w-full" role="img" aria-label={title}>
        {marks.map(({ slice, from, to, share }) => {
          if (share <= 0) return null;
          const [lx, ly] = point(cx, cy, outerRadius + 18, (from + to) / 2);
          const shape = share >= 0.9999 ? <circle cx={cx} cy={cy} r={outerRadius} fill={slice.colour} /> : <path d={arc(cx, cy, outerRadius, from, to)} fill={slice.colour} stroke="white" />;
          return (
            <g key={slice.name} data-slice={slice.name}>
              {shape}
              <title>{`${slice.name}: ${formatValue(slice.value)}`}</title>
              <text x={lx} y={ly} fontSize={12} textAnchor={lx < cx - 1 ? 'end' : lx > cx + 1 ? 'start' : 'middle'} dominantBaseline="middle" fill="currentColor">
                {slice.label}
              </text>
            </g>
          );
        })}
      </svg>
      <figcaption>
        <ul className="flex flex-wrap justify-center gap-x-4 gap-y-1 text-xs" aria-label={`${title} legend`}>
          {slices.map((s) => (
            <li key={s.name} className="flex items-center gap-1">
              <span className="inline-block h-3 w-3 rounded-sm" style={{ backgroundColor: s.colour }} aria-hidden />
              {s.name}
            </li>
          ))}
        </ul>
      </figcaption>
    </figure>
  );
}

export function TrendChart({ title, points, height }: { title: string; points: TrendPoint[]; height: number }) {
  const width = 1000;
  const left = 44;
  const right = 12;
  const top = 12;
  const bottom = 28;
  const ticks = percentTicks(points);
  const topTick = ticks[ticks.length - 1] || 1;
  const x = (i: number) => left + (points.length <= 1 ? (width - left - right) / 2 : (i * (width - left - right)) / (points.length - 1));
  const y = (v: number) => top + (1 - v / topTick) * (height - top - bottom);
  const line = (value: (p: TrendPoint) => number) => points.map((p, i) => `${i === 0 ? 'M' : 'L'} ${x(i)} ${y(value(p))}`).join(' ');
  const target = points[0]?.target ?? 0;
  // Day labels thin out on a long range so they never overlap.
  const every = Math.max(1, Math.ceil(points.length / 12));
  return (
    <figure className="space-y-2" aria-label={title}>
      <svg viewBox={`0 0 ${width} ${height}`} height={height} className="w-full" role="img" aria-label={title}>
        {ticks.map((t) => (
          <g key={t}>
            <line x1={left} x2={width - right} y1={y(t)} y2={y(t)} stroke="#e5e7eb" strokeDasharray="3 3" />
            <text x={left - 6} y={y(t)} fontSize={11} textAnchor="end" dominantBaseline="middle" fill="currentColor">{`${t}%`}</text>
          </g>
        ))}
        {points.map((p, i) =>
          i % every === 0 ? (
            <text key={p.date} x={x(i)} y={height - 8} fontSize={11} textAnchor="middle" fill="currentColor">
              {p.day}
            </text>
          ) : null,
        )}
        <path d={line(() => target)} fill="none" stroke="#ef4444" strokeWidth={1} strokeDasharray="5 5" data-series="Target" />
        {points.length === 1 && <line x1={left} x2={width - right} y1={y(target)} y2={y(target)} stroke="#ef4444" strokeWidth={1} strokeDasharray="5 5" />}
        <path d={line((p) => p.costPercent)} fill="none" stroke="#6366f1" strokeWidth={2} data-series="Food Cost %" />
        {/* A line needs two days: a single day's figure is shown as its point. */}
        {points.length === 1 && <circle cx={x(0)} cy={y(points[0].costPercent)} r={4} fill="#6366f1" />}
        {points.map((p, i) => (
          <circle key={p.date} cx={x(i)} cy={y(p.costPercent)} r={8} fill="transparent">
            <title>{`Date: ${p.date}\nCost %: ${p.costPercent.toFixed(1)}%`}</title>
          </circle>
        ))}
      </svg>
      <figcaption className="flex justify-center gap-4 text-xs">
        <span className="flex items-center gap-1">
          <span className="inline-block h-0.5 w-4 bg-[#6366f1]" aria-hidden />
          Food Cost %
        </span>
        <span className="flex items-center gap-1">
          <span className="inline-block w-4 border-t border-dashed border-[#ef4444]" aria-hidden />
          Target
        </span>
      </figcaption>
    </figure>
  );
}
