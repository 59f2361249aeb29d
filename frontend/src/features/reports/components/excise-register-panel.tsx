// The Liquor tab's excise register of one day: bulk-litre totals of the rows shown, the
// day's movement per brand with a row that fails to balance tinted, and its wastage.
import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { TriangleAlert } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { counted, formatContext } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { reportApi, reportKeys } from '../api';
import { registerCategories, registerTotals, shownRows, unbalanced } from '../excise-register';
import type { ExciseRegister } from '../export/stock-records';
import { barSales, bottlesAndMl, bottlesPlusMl, bulkLitres } from '../export/values';

type Grouping = 'brand' | 'category';

const bl = (value: number) => `${bulkLitres(value)} BL`;
const movedBl = (value: number) => (value === 0 ? '-' : bulkLitres(value));
const heldText = (bottles: number, ml: number) => bottlesPlusMl(Math.floor(bottles), ml);
const wholeOrDash = (value: number, round: (v: number) => number = Math.round) => (round(value) === 0 ? '-' : String(round(value)));

function longDate(date: string): string {
  const day = new Date(`${date}T00:00:00`);
  if (Number.isNaN(day.getTime())) return date;
  return day.toLocaleDateString(formatContext.locale, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
}

function Counter({ label, value, note }: { label: string; value: number; note: string }) {
  return (
    <div className="rounded-md border p-3" role="group" aria-label={label}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="text-lg font-semibold tabular-nums">{bl(value)}</p>
      <p className="text-xs text-muted-foreground">{note}</p>
    </div>
  );
}

const th = 'border px-2 py-1 text-center text-xs font-medium text-muted-foreground';
const td = 'border px-2 py-1 text-right tabular-nums';

export function ExciseStockRegisterPanel({ date }: { date: string }) {
  const [grouping, setGrouping] = useState<Grouping>('brand');
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('');
  const register = useQuery({
    queryKey: reportKeys.exciseRegister(date, grouping),
    queryFn: () => reportApi.getExciseDailyStockRegister(date, grouping) as Promise<ExciseRegister>,
    enabled: Boolean(date),
    staleTime: 60_000,
  });
  const data = register.data;
  const rows = useMemo(() => (data ? shownRows(data, { search, category }) : []), [data, search, category]);
  const categories = useMemo(() => (data ? registerCategories(data) : []), [data]);
  const totals = registerTotals(rows);
  const wasted = rows.filter((r) => r.wastageTotalMl > 0);

  if (register.isPending && register.fetchStatus !== 'idle') {
    return (
      <div className="flex justify-center p-8" data-testid="excise-register">
        <Spinner className="h-8 w-8" label="Loading excise register" />
      </div>
    );
  }
  if (register.isError || !data) {
    return (
      <div className="flex items-center gap-2 p-8 text-destructive" data-testid="excise-register" role="alert">
        <TriangleAlert className="h-5 w-5" />
        Failed to load excise daily stock register
      </div>
    );
  }

  return (
    <section className="space-y-4" data-testid="excise-register" aria-label="Excise Daily Stock Register">
      <div className="flex flex-wrap items-center gap-3">
        <div>
          <h2 className="text-xl font-semibold">Excise Daily Stock Register</h2>
          <p className="text-sm text-muted-foreground">Date: {longDate(date)}</p>
        </div>
        <Badge variant="outline" className="ml-auto">
          BL = Bulk Litre (Volume in Litres)
        </Badge>
      </div>
      <div className="grid grid-cols-2 gap-2 md:grid-cols-5">
        <Counter label="Opening Stock" value={totals.openingBl} note={counted(rows.length, 'item')} />
        <Counter label="Receipts" value={totals.receiptBl} note="Stock In" />
        <Counter label="Sales" value={totals.salesBl} note="Bottle + Peg" />
        <Counter label="Wastage" value={totals.wastageBl} note="Breakage/Spillage" />
        <Counter label="Closing Stock" value={totals.closingBl} note="End of day" />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <select aria-label="Group by" className="h-11 rounded-md border bg-background px-2 text-sm" value={grouping} onChange={(e) => setGrouping(e.target.value as Grouping)}>
          <option value="brand">By Brand</option>
          <option value="category">By Category</option>
        </select>
        {categories.length > 0 && (
          <select aria-label="Category" className="h-11 rounded-md border bg-background px-2 text-sm" value={category} onChange={(e) => setCategory(e.target.value)}>
            <option value="">All Categories</option>
            {categories.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        )}
        <Input className="h-11 w-64" placeholder="Search brands..." aria-label="Search brands" value={search} onChange={(e) => setSearch(e.target.value)} />
      </div>
      <Card>
        <CardHeader className="p-4">
          <CardTitle className="text-lg">Daily Stock Movement</CardTitle>
          <p className="text-xs text-muted-foreground">Opening → Receipts → Sales → Wastage → Closing</p>
        </CardHeader>
        <CardContent className="p-4 pt-0">
          {rows.length === 0 ? (
            <p className="py-6 text-center text-muted-foreground">No liquor items found for the selected date</p>
          ) : (
            <div className="overflow-x-auto">
              <table className="w-full border-collapse text-sm" aria-label="Daily Stock Movement">
                <thead>
                  <tr>
                    <th className={th} rowSpan={2}>
                      Brand
                    </th>
                    <th className={th}>Size</th>
                    {['Opening', 'Receipts', 'Sales', 'Wastage', 'Closing'].map((g) => (
                      <th key={g} className={th} colSpan={2}>
                        {g}
                      </th>
                    ))}
                  </tr>
                  <tr>
                    <th className={th}>(ml)</th>
                    {['Stock', 'BL', 'Stock', 'BL', 'Btl+Peg', 'BL', 'Stock', 'BL', 'Stock', 'BL'].map((h, i) => (
                      <th key={i} className={th}>
                        {h}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.map((r) => {
                    const off = unbalanced(r);
                    return (
                      <tr key={r.stockItemId} data-testid="excise-row" data-unbalanced={off || undefined} className={mergeClasses(off && 'bg-yellow-100 dark:bg-yellow-900/40')}>
                        <td className="border px-2 py-1">
                          <div className="font-medium">{r.brandName}</div>
                          {r.categoryName && <div className="text-xs text-muted-foreground">{r.categoryName}</div>}
                          {r.permitNumbers.length > 0 && <div className="text-xs text-muted-foreground">Permit: {r.permitNumbers.join(', ')}</div>}
                        </td>
                        <td className={td}>{r.sizeMl}</td>
                        <td className={td}>{heldText(r.openingSealedBottles, r.openingOpenBottlesMl)}</td>
                        <td className={td}>{bulkLitres(r.openingBl)}</td>
                        <td className={td}>{bottlesAndMl(r.receiptMl, r.sizeMl)}</td>
                        <td className={td}>{movedBl(r.receiptBl)}</td>
                        <td className={td}>{barSales(Math.floor(r.salesBottleCount), r.salesPegMl)}</td>
                        <td className={td}>{movedBl(r.salesBl)}</td>
                        <td className={td}>{bottlesAndMl(r.wastageTotalMl, r.sizeMl)}</td>
                        <td className={td}>{movedBl(r.wastageBl)}</td>
                        <td className={td}>{heldText(r.closingSealedBottles, r.closingOpenBottlesMl)}</td>
                        <td className={td}>{bulkLitres(r.closingBl)}</td>
                      </tr>
                    );
                  })}
                </tbody>
                <tfoot>
                  <tr className="bg-muted/50 font-semibold" data-testid="excise-total">
                    <td className="border px-2 py-1" colSpan={2}>
                      Total ({counted(rows.length, 'item')})
                    </td>
                    <td className={td} />
                    <td className={td}>{bulkLitres(totals.openingBl)}</td>
                    <td className={td} />
                    <td className={td}>{bulkLitres(totals.receiptBl)}</td>
                    <td className={td} />
                    <td className={td}>{bulkLitres(totals.salesBl)}</td>
                    <td className={td} />
                    <td className={td}>{bulkLitres(totals.wastageBl)}</td>
                    <td className={td} />
                    <td className={td}>{bulkLitres(totals.closingBl)}</td>
                  </tr>
                </tfoot>
              </table>
            </div>
          )}
        </CardContent>
      </Card>
      {wasted.length > 0 && (
        <Card>
          <CardHeader className="p-4">
            <CardTitle className="text-lg">Wastage Breakdown</CardTitle>
          </CardHeader>
          <CardContent className="p-4 pt-0">
            <table className="w-full border-collapse text-sm" aria-label="Wastage Breakdown">
              <thead>
                <tr>
                  {['Brand', 'Breakage (Btl)', 'Breakage (ml)', 'Spillage (ml)', 'Comp (ml)', 'Total (BL)'].map((h) => (
                    <th key={h} className={th}>
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {wasted.map((r) => (
                  <tr key={r.stockItemId}>
                    <td className="border px-2 py-1">{r.brandName}</td>
                    <td className={td}>{wholeOrDash(r.breakageBottles, Math.floor)}</td>
                    <td className={td}>{wholeOrDash(r.breakageMl)}</td>
                    <td className={td}>{wholeOrDash(r.spillageMl)}</td>
                    <td className={td}>{wholeOrDash(r.compMl)}</td>
                    <td className={td}>{bulkLitres(r.wastageBl)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </CardContent>
        </Card>
      )}
    </section>
  );
}
