// Customer search: the till's prompt, the settlement sheet and the void panel pick customers with it.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { UserPlus } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { CustomerSummary } from '@/lib/bindings';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { counted } from '@/lib/format';
import { useCustomerSearch } from '../hooks/use-customers';

export function CustomerSearchBox({
  onPick,
  onCreate,
  exclude,
  placeholder = 'Search customer (phone/name)...',
  label,
}: {
  onPick: (customer: CustomerSummary) => void;
  /** Offers creation when given. */
  onCreate?: () => void;
  /** A customer left out of the hits. */
  exclude?: string;
  placeholder?: string;
  label?: string;
}) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const query = useDebouncedValue(text.trim(), 300);
  const search = useCustomerSearch(query);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const close = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, []);
  const hits = (search.data ?? []).filter((c) => c.id !== exclude);
  const createButton = onCreate && (
    <Button
      type="button"
      variant="outline"
      className="m-2"
      onClick={() => {
        setOpen(false);
        onCreate();
      }}
    >
      <UserPlus className="mr-2 h-4 w-4" />
      Create New Customer
    </Button>
  );
  return (
    <div ref={box} className="relative">
      <div className="flex gap-2">
        <Input aria-label={label ?? placeholder} placeholder={placeholder} value={text} onFocus={() => setOpen(true)} onChange={(e) => {
          setText(e.target.value);
          setOpen(true);
        }} />
        {onCreate && (
          <Button type="button" variant="outline" size="icon" title="Add new customer" aria-label="Add new customer" onClick={onCreate}>
            <UserPlus className="h-4 w-4" />
          </Button>
        )}
      </div>
      {open && text.trim().length < 2 && <p className="mt-1 text-xs text-muted-foreground">Type at least 2 characters to search</p>}
      {open && text.trim().length >= 2 && (
        <div className="absolute z-50 mt-1 max-h-64 w-full overflow-y-auto rounded-md border bg-popover shadow-md" role="listbox">
          {query !== text.trim() || search.isFetching ? (
            <p className="p-3 text-sm text-muted-foreground">Searching...</p>
          ) : hits.length === 0 ? (
            <div>
              <p className="p-3 text-sm text-muted-foreground">No customers found</p>
              {createButton}
            </div>
          ) : (
            <>
              {hits.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  role="option"
                  aria-selected={false}
                  className="flex w-full items-center justify-between p-3 text-left text-sm hover:bg-accent"
                  onClick={() => {
                    setText('');
                    setOpen(false);
                    onPick(c);
                  }}
                >
                  <span>
                    <span className="font-medium">{c.name}</span> <span className="text-muted-foreground">{c.phone}</span>
                  </span>
                  {c.totalOrders > 0 && <span className="text-xs text-muted-foreground">{counted(c.totalOrders, 'order')}</span>}
                </button>
              ))}
              {createButton}
            </>
          )}
        </div>
      )}
    </div>
  );
}
