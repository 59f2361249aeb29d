// The customer register at "/customers": search, sortable table, pager and the dialogs.
import { useEffect, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ArrowDown, ArrowLeft, ArrowUp, ArrowUpDown, ChevronLeft, ChevronRight, Eye, Pencil, Search, Trash2, UserPlus, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import type { Customer } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';
import { useCustomerPage } from '../hooks/use-customers';
import { formatPhone, lastVisitText, PAGE_SIZE, pageCount, pagerItems, readListParams, type SortKey } from '../rules';
import { CustomerDetailsSheet } from './customer-details-sheet';
import { CustomerDialog } from './customer-dialog';
import { DeleteCustomerDialog } from './delete-customer-dialog';

const COLUMNS: { label: string; key?: SortKey }[] = [
  { label: 'Name', key: 'name' },
  { label: 'Phone' },
  { label: 'Orders', key: 'totalOrders' },
  { label: 'Total Spent', key: 'totalSpent' },
  { label: 'Last Visit', key: 'lastOrderAt' },
  { label: 'Actions' },
];

export function CustomersPage({ defaultCreditLimit = 5000 }: { defaultCreditLimit?: number }) {
  const topBar = useTopBarBottom<HTMLElement>();
  const navigate = useNavigate();
  const [query, setQuery] = useSearchParams();
  const params = readListParams(query);
  const [text, setText] = useState(params.search);
  const debounced = useDebouncedValue(text.trim().slice(0, 100), 300);
  const [dialog, setDialog] = useState<{ mode: 'new' } | { mode: 'edit'; customer: Customer } | null>(null);
  const [deleting, setDeleting] = useState<Customer | null>(null);
  const [viewing, setViewing] = useState<string | null>(null);

  const update = (changes: Record<string, string | null>, replace: boolean) => {
    const next = new URLSearchParams(query);
    for (const [k, v] of Object.entries(changes)) {
      if (v === null) next.delete(k);
      else next.set(k, v);
    }
    setQuery(next, { replace });
  };

  // A new search starts at page 1 and replaces the history entry instead of adding one.
  useEffect(() => {
    if (debounced === params.search) return;
    update({ search: debounced === '' ? null : debounced, page: '1' }, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [debounced]);

  const list = useCustomerPage({
    ...(params.search ? { search: params.search } : {}),
    limit: PAGE_SIZE,
    offset: (params.page - 1) * PAGE_SIZE,
    sortBy: params.sortBy,
    sortOrder: params.sortOrder,
  });
  const total = list.data?.total ?? 0;
  const pages = pageCount(total);

  const sortBy = (key: SortKey) => {
    const order = params.sortBy === key && params.sortOrder === 'asc' ? 'desc' : 'asc';
    update({ sortBy: key, sortOrder: order, page: '1' }, false);
  };
  const goTo = (page: number) => {
    update({ page: String(page) }, false);
    window.scrollTo({ top: 0 });
  };

  return (
    <div className="flex h-full flex-col bg-background text-foreground" data-testid="customers-page">
      <header ref={topBar} className="flex flex-wrap items-center gap-3 border-b p-4">
        <Button variant="ghost" size="icon" aria-label="Back" onClick={() => navigate('/')}>
          <ArrowLeft className="h-5 w-5" />
        </Button>
        <h1 className="text-xl font-semibold">Customers</h1>
        {list.data && (
          <span className="text-muted-foreground" data-testid="customers-total">
            ({total.toLocaleString()} total)
          </span>
        )}
        <div className="flex-1" />
        <Button size="lg" className="px-4" onClick={() => setDialog({ mode: 'new' })}>
          <UserPlus className="mr-2 h-4 w-4" />
          Add Customer
        </Button>
      </header>
      <div className="min-h-0 flex-1 overflow-auto p-4">
        <div className="relative mb-4 max-w-md">
          <Search className="absolute left-3 top-3 h-4 w-4 text-muted-foreground" />
          <Input className="h-10 pl-9 pr-10" placeholder="Search by name or phone..." value={text} onChange={(e) => setText(e.target.value)} aria-label="Search customers" />
          {text !== '' && (
            <button type="button" className="absolute right-2 top-2 rounded p-1 text-muted-foreground hover:bg-accent" aria-label="Clear search" onClick={() => setText('')}>
              <X className="h-4 w-4" />
            </button>
          )}
        </div>
        {list.isError ? (
          <div className="rounded-md border border-red-300 p-4 text-red-700 dark:text-red-300">
            <p className="font-medium">Error loading customers</p>
            <p className="text-sm">{String(list.error)}</p>
          </div>
        ) : (
          <div className="rounded-md border">
            <Table>
              <TableHeader>
                <TableRow>
                  {COLUMNS.map((c) => (
                    <TableHead key={c.label}>
                      {c.key ? (
                        <button type="button" className="inline-flex items-center gap-1 font-medium" onClick={() => sortBy(c.key as SortKey)}>
                          {c.label}
                          {params.sortBy === c.key ? (
                            params.sortOrder === 'asc' ? <ArrowUp className="h-3 w-3" /> : <ArrowDown className="h-3 w-3" />
                          ) : (
                            <ArrowUpDown className="h-3 w-3 opacity-40" />
                          )}
                        </button>
                      ) : (
                        c.label
                      )}
                    </TableHead>
                  ))}
                </TableRow>
              </TableHeader>
              <TableBody>
                {list.isLoading ? (
                  Array.from({ length: 10 }, (_, i) => (
                    <TableRow key={i}>
                      {COLUMNS.map((c) => (
                        <TableCell key={c.label}>
                          <div className="h-4 animate-pulse rounded bg-muted" />
                        </TableCell>
                      ))}
                    </TableRow>
                  ))
                ) : (list.data?.customers.length ?? 0) === 0 ? (
                  <TableRow>
                    <TableCell colSpan={COLUMNS.length} className="py-10 text-center">
                      <p className="font-medium">No customers found</p>
                      <p className="text-sm text-muted-foreground">Try adjusting your search criteria</p>
                    </TableCell>
                  </TableRow>
                ) : (
                  list.data?.customers.map((c) => (
                    <TableRow key={c.id} data-testid="customer-row">
                      <TableCell>
                        <div className="font-medium">{c.name}</div>
                        {c.email && <div className="text-xs text-muted-foreground">{c.email}</div>}
                      </TableCell>
                      <TableCell className="whitespace-nowrap">{formatPhone(c.phone)}</TableCell>
                      <TableCell>{c.totalOrders}</TableCell>
                      <TableCell>{formatCurrency(c.totalSpent)}</TableCell>
                      <TableCell className="whitespace-nowrap">{lastVisitText(c.lastOrderAt)}</TableCell>
                      <TableCell>
                        <div className="flex gap-1">
                          <Button variant="ghost" size="icon" title="View details" aria-label="View details" onClick={() => setViewing(c.id)}>
                            <Eye className="h-4 w-4" />
                          </Button>
                          <Button variant="ghost" size="icon" title="Edit customer" aria-label="Edit customer" onClick={() => setDialog({ mode: 'edit', customer: c })}>
                            <Pencil className="h-4 w-4" />
                          </Button>
                          <Button variant="ghost" size="icon" title="Delete customer" aria-label="Delete customer" onClick={() => setDeleting(c)}>
                            <Trash2 className="h-4 w-4" />
                          </Button>
                        </div>
                      </TableCell>
                    </TableRow>
                  ))
                )}
              </TableBody>
            </Table>
          </div>
        )}
        {pages >= 2 && (
          <nav className="mt-4 flex flex-wrap items-center justify-center gap-1" aria-label="Pages" data-testid="customers-pager">
            <Button variant="outline" size="icon" aria-label="Previous page" disabled={params.page <= 1} onClick={() => goTo(params.page - 1)}>
              <ChevronLeft className="h-4 w-4" />
            </Button>
            {pagerItems(params.page, pages).map((p, i) =>
              p === '...' ? (
                <span key={`gap-${i}`} className="px-2 text-muted-foreground">
                  ...
                </span>
              ) : (
                <Button key={p} variant={p === params.page ? 'default' : 'outline'} size="icon" aria-current={p === params.page ? 'page' : undefined} onClick={() => goTo(p)}>
                  {p}
                </Button>
              ),
            )}
            <Button variant="outline" size="icon" aria-label="Next page" disabled={params.page >= pages} onClick={() => goTo(params.page + 1)}>
              <ChevronRight className="h-4 w-4" />
            </Button>
          </nav>
        )}
      </div>
      <CustomerDialog state={dialog} defaultCreditLimit={defaultCreditLimit} onClose={() => setDialog(null)} />
      <DeleteCustomerDialog customer={deleting} onClose={() => setDeleting(null)} />
      <CustomerDetailsSheet customerId={viewing} onClose={() => setViewing(null)} />
    </div>
  );
}

export default CustomersPage;
