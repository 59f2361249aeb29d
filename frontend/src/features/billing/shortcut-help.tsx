// The F1 sheet of the billing screen's keys, grouped as a cashier looks for them.
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';

export const SHORTCUT_GROUPS: { title: string; keys: [string, string][] }[] = [
  {
    title: 'Global',
    keys: [
      ['F1', 'Show or hide this help'],
      ['F2', 'Search menu items'],
      ['F7', 'Dashboard'],
      ['F8', 'Order history'],
      ['F9', 'Reports'],
      ['Esc', 'Close dialogs or leave the field'],
      ['Ctrl+U', 'Switch user'],
      ['Ctrl+L', 'Lock screen'],
    ],
  },
  {
    title: 'Order Type',
    keys: [
      ['Alt+1', 'Dine In'],
      ['Alt+2', 'Takeaway'],
      ['Alt+3', 'Delivery'],
      ['Alt+T', 'Select table'],
    ],
  },
  {
    title: 'Navigation',
    keys: [
      ['Alt+← / Alt+→', 'Previous / next category'],
      ['1 to 9', 'Open menu item 1 to 9'],
      ['Alt+A', 'Aggregator orders'],
      ['Ctrl+N', 'Record aggregator order'],
    ],
  },
  {
    title: 'Cart',
    keys: [
      ['F3', 'Hold order'],
      ['F4', 'Recall orders'],
      ['F5', 'Send KOT'],
      ['Ctrl+Backspace', 'Clear cart'],
    ],
  },
  {
    title: 'Payment',
    keys: [
      ['F6', 'Pay'],
      ['C', 'Cash'],
      ['D', 'Card'],
      ['U', 'UPI'],
      ['W', 'Wallet'],
    ],
  },
];

export function ShortcutHelp({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Keyboard Shortcuts</DialogTitle>
          <DialogDescription>Press F1 to show or hide this list.</DialogDescription>
        </DialogHeader>
        <div className="grid gap-4 sm:grid-cols-2">
          {SHORTCUT_GROUPS.map((g) => (
            <section key={g.title} aria-label={g.title}>
              <h3 className="mb-1 text-sm font-semibold">{g.title}</h3>
              <dl className="space-y-1 text-sm">
                {g.keys.map(([key, what]) => (
                  <div key={key} className="flex justify-between gap-3">
                    <dt className="text-muted-foreground">{what}</dt>
                    <dd>
                      <kbd className="rounded border bg-muted px-1.5 font-mono text-xs">{key}</kbd>
                    </dd>
                  </div>
                ))}
              </dl>
            </section>
          ))}
        </div>
      </DialogContent>
    </Dialog>
  );
}
