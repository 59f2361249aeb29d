// A row of small tabs inside a report: the views of one tab of the Reports panel.
import { mergeClasses } from '@/lib/utils';

export function SubTabs<T extends string>({ label, options, value, onChange }: { label: string; options: { id: T; label: string }[]; value: T; onChange: (id: T) => void }) {
  return (
    <div role="tablist" aria-label={label} className="flex flex-wrap gap-1">
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          role="tab"
          aria-selected={value === o.id}
          onClick={() => onChange(o.id)}
          className={mergeClasses('min-h-11 rounded px-4 text-sm', value === o.id ? 'bg-muted font-medium' : 'text-muted-foreground')}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
