// A page that shows a sample of the UI kit in the current theme, for checking the look of
// both themes and for the browser tests.
import { useState } from 'react';
import { AlertDialog, AlertDialogAction, AlertDialogCancel, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle, AlertDialogTrigger } from '@/components/ui/alert-dialog';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from '@/components/ui/card';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle, DialogTrigger } from '@/components/ui/dialog';
import { DropdownMenu, DropdownMenuCheckboxItem, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { Checkbox, Progress, RadioGroup, RadioGroupItem, Slider } from '@/components/ui/form-controls';
import { ChefHat, IndianRupee, Moon, Monitor, Printer, Sun, Trash2, Utensils } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { ScrollArea, Separator, Skeleton } from '@/components/ui/overlays';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { SettingsSection, SettingsSwitchRow } from '@/components/ui/settings-section';
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle, SheetTrigger } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';
import { SyncStatusBadge, TerminalConfigHost } from '@/features/terminal-sync/components/sync-status-badge';
import { useTheme } from '@/features/theme/hooks/use-theme';
import type { Theme } from '@/features/theme/stores/theme-store';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';

const THEMES: { value: Theme; label: string; icon: typeof Sun }[] = [
  { value: 'light', label: 'Light', icon: Sun },
  { value: 'dark', label: 'Dark', icon: Moon },
  { value: 'system', label: 'System', icon: Monitor },
];

const ORDERS = [
  { no: 'A-101', type: 'Dine In', total: 1249.5, status: 'Paid' },
  { no: 'A-102', type: 'Takeaway', total: 380, status: 'Open' },
  { no: 'A-103', type: 'Delivery', total: 2100.75, status: 'Cancelled' },
];

export default function UiKitShowcase() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  const [autoPrint, setAutoPrint] = useState(true);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [previewOpen, setPreviewOpen] = useState(false);

  return (
    <ScrollArea className="h-full">
      <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6" data-testid="ui-kit" data-resolved-theme={resolvedTheme}>
        <header className="flex flex-wrap items-center justify-between gap-4">
          <div className="flex items-center gap-3">
            <ChefHat className="h-8 w-8 text-primary" aria-hidden />
            <div>
              <h1 className="text-2xl font-semibold">UI kit</h1>
              <p className="text-sm text-muted-foreground">Theme: {theme} ({resolvedTheme})</p>
            </div>
          </div>
          <div className="flex gap-2" role="group" aria-label="Theme">
            {THEMES.map(({ value, label, icon: Icon }) => (
              <Button key={value} variant={theme === value ? 'default' : 'outline'} size="lg" onClick={() => setTheme(value)} aria-pressed={theme === value} data-testid={`theme-${value}`}>
                <Icon className="h-4 w-4" aria-hidden />
                {label}
              </Button>
            ))}
          </div>
        </header>

        <Card>
          <CardHeader>
            <CardTitle>Buttons</CardTitle>
            <CardDescription>Every variant, and the sizes for touch screens.</CardDescription>
          </CardHeader>
          <CardContent className="flex flex-wrap items-center gap-3">
            <Button>Default</Button>
            <Button variant="destructive">
              <Trash2 className="h-4 w-4" aria-hidden />
              Delete
            </Button>
            <Button variant="outline">Outline</Button>
            <Button variant="secondary">Secondary</Button>
            <Button variant="ghost">Ghost</Button>
            <Button variant="link">Link</Button>
            <Button size="icon" variant="outline" aria-label="Print">
              <Printer className="h-4 w-4" aria-hidden />
            </Button>
            <Button size="xl">Extra large</Button>
            <Button size="touch">
              <IndianRupee className="h-5 w-5" aria-hidden />
              Pay {formatCurrency(1249.5)}
            </Button>
            <Button disabled>
              <Spinner />
              Saving...
            </Button>
          </CardContent>
        </Card>

        <div className="grid gap-6 md:grid-cols-2">
          <Card>
            <CardHeader>
              <CardTitle>Form controls</CardTitle>
            </CardHeader>
            <CardContent className="space-y-4">
              <div className="space-y-2">
                <Label htmlFor="kit-name">Customer name</Label>
                <Input id="kit-name" placeholder="Walk-in customer" />
              </div>
              <div className="space-y-2">
                <Label htmlFor="kit-notes">Kitchen notes</Label>
                <Textarea id="kit-notes" placeholder="Less spicy, no onion" />
              </div>
              <div className="space-y-2">
                <Label>Order type</Label>
                <Select defaultValue="dine_in">
                  <SelectTrigger aria-label="Order type">
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    <SelectItem value="dine_in">Dine In</SelectItem>
                    <SelectItem value="takeaway">Takeaway</SelectItem>
                    <SelectItem value="delivery">Delivery</SelectItem>
                  </SelectContent>
                </Select>
              </div>
              <div className="flex items-center gap-3">
                <Checkbox id="kit-gst" defaultChecked />
                <Label htmlFor="kit-gst">Include GST</Label>
              </div>
              <RadioGroup defaultValue="cash" className="grid-cols-3">
                {['cash', 'card', 'upi'].map((m) => (
                  <div key={m} className="flex items-center gap-2">
                    <RadioGroupItem value={m} id={`kit-${m}`} />
                    <Label htmlFor={`kit-${m}`}>{m.toUpperCase()}</Label>
                  </div>
                ))}
              </RadioGroup>
              <Slider defaultValue={[40]} max={100} step={5} aria-label="Discount" />
              <Progress value={66} aria-label="Progress" />
              <Progress aria-label="Empty progress" />
            </CardContent>
          </Card>

          <div className="space-y-6">
            <SettingsSection title="Printing" description="How bills and KOTs reach the printers.">
              <SettingsSwitchRow label="Print bill after payment" description="Sends the bill to the bill printer." checked={autoPrint} onCheckedChange={setAutoPrint} />
              <SettingsSwitchRow label="Print preview" checked={false} onCheckedChange={() => undefined} disabled />
            </SettingsSection>
            <Card>
              <CardHeader>
                <CardTitle>Badges and status</CardTitle>
              </CardHeader>
              <CardContent className="flex flex-wrap items-center gap-2">
                <Badge>Paid</Badge>
                <Badge variant="secondary">Held</Badge>
                <Badge variant="destructive">Cancelled</Badge>
                <Badge variant="outline">Draft</Badge>
                <span className="inline-flex items-center gap-2 rounded-full bg-green-500/10 px-3 py-1 text-xs text-green-700 dark:text-green-400">
                  <span className="h-2 w-2 rounded-full bg-green-500" /> Connected
                </span>
                <span className="inline-flex items-center gap-2 rounded-full bg-amber-500/10 px-3 py-1 text-xs text-amber-700 dark:text-amber-400">
                  <span className="h-2 w-2 animate-pulse rounded-full bg-amber-500" /> Waiting
                </span>
                <Skeleton className="h-6 w-24" />
                <SyncStatusBadge />
                <TerminalConfigHost />
              </CardContent>
            </Card>
          </div>
        </div>

        <Card>
          <CardHeader>
            <CardTitle>Tabs and table</CardTitle>
          </CardHeader>
          <CardContent>
            <Tabs defaultValue="orders">
              <TabsList>
                <TabsTrigger value="orders">Orders</TabsTrigger>
                <TabsTrigger value="kots">KOTs</TabsTrigger>
              </TabsList>
              <TabsContent value="orders">
                <Table>
                  <TableHeader>
                    <TableRow>
                      <TableHead>Order</TableHead>
                      <TableHead>Type</TableHead>
                      <TableHead className="text-right">Total</TableHead>
                      <TableHead>Status</TableHead>
                    </TableRow>
                  </TableHeader>
                  <TableBody>
                    {ORDERS.map((o, i) => (
                      <TableRow key={o.no} data-state={i === 0 ? 'selected' : undefined}>
                        <TableCell className="font-mono">{o.no}</TableCell>
                        <TableCell>{o.type}</TableCell>
                        <TableCell className="text-right">{formatCurrency(o.total)}</TableCell>
                        <TableCell>{o.status}</TableCell>
                      </TableRow>
                    ))}
                  </TableBody>
                </Table>
              </TabsContent>
              <TabsContent value="kots">
                <div className="animate-kot-flash rounded-lg border p-4">
                  <Utensils className="mr-2 inline h-4 w-4" aria-hidden /> KOT #12 — Table 4
                </div>
              </TabsContent>
            </Tabs>
          </CardContent>
        </Card>

        <Card>
          <CardHeader>
            <CardTitle>Layers</CardTitle>
          </CardHeader>
          <CardContent className="flex flex-wrap gap-3">
            <Dialog>
              <DialogTrigger asChild>
                <Button variant="outline">Open dialog</Button>
              </DialogTrigger>
              <DialogContent>
                <DialogHeader>
                  <DialogTitle>Split bill</DialogTitle>
                  <DialogDescription>Divide the bill equally between guests.</DialogDescription>
                </DialogHeader>
                <Input type="number" defaultValue={2} aria-label="Guests" />
                <DialogFooter>
                  <Button>Split</Button>
                </DialogFooter>
              </DialogContent>
            </Dialog>
            <AlertDialog>
              <AlertDialogTrigger asChild>
                <Button variant="outline">Alert dialog</Button>
              </AlertDialogTrigger>
              <AlertDialogContent>
                <AlertDialogHeader>
                  <AlertDialogTitle>Close the day?</AlertDialogTitle>
                  <AlertDialogDescription>The Z report is generated and the business date moves on.</AlertDialogDescription>
                </AlertDialogHeader>
                <AlertDialogFooter>
                  <AlertDialogCancel>Cancel</AlertDialogCancel>
                  <AlertDialogAction>Close day</AlertDialogAction>
                </AlertDialogFooter>
              </AlertDialogContent>
            </AlertDialog>
            <Sheet>
              <SheetTrigger asChild>
                <Button variant="outline">Side sheet</Button>
              </SheetTrigger>
              <SheetContent>
                <SheetHeader>
                  <SheetTitle>Order history</SheetTitle>
                  <SheetDescription>Today&apos;s orders on this terminal.</SheetDescription>
                </SheetHeader>
                <Dialog>
                  <DialogTrigger asChild>
                    <Button variant="outline" className="mt-4">
                      Reprint bill
                    </Button>
                  </DialogTrigger>
                  <DialogContent className="max-w-sm">
                    <DialogHeader>
                      <DialogTitle>Reprint A-101?</DialogTitle>
                      <DialogDescription>The bill goes to the bill printer.</DialogDescription>
                    </DialogHeader>
                  </DialogContent>
                </Dialog>
              </SheetContent>
            </Sheet>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="outline">Menu</Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuLabel>Order</DropdownMenuLabel>
                <DropdownMenuSeparator />
                <DropdownMenuItem>Hold</DropdownMenuItem>
                <DropdownMenuCheckboxItem checked>Print KOT</DropdownMenuCheckboxItem>
              </DropdownMenuContent>
            </DropdownMenu>
            <TooltipProvider>
              <Tooltip>
                <TooltipTrigger asChild>
                  <Button variant="outline" size="icon" aria-label="Amount in rupees">
                    <IndianRupee className="h-4 w-4" aria-hidden />
                  </Button>
                </TooltipTrigger>
                <TooltipContent>Amounts in rupees</TooltipContent>
              </Tooltip>
            </TooltipProvider>
            <Button variant="destructive" onClick={() => setConfirmOpen(true)}>
              Void order
            </Button>
            <Button variant="secondary" onClick={() => setPreviewOpen(true)}>
              Preview bill
            </Button>
            <Button variant="secondary" onClick={() => notify.success('Order saved', { description: 'A-104 sent to the kitchen' })}>
              Notify
            </Button>
          </CardContent>
        </Card>
        <Separator />
        <ConfirmDialog
          open={confirmOpen}
          onOpenChange={setConfirmOpen}
          onConfirm={() => setConfirmOpen(false)}
          title="Void order A-102?"
          description="The order and its KOTs are cancelled."
          variant="destructive"
          confirmText="Void"
        />
        <PrintPreviewDialog
          open={previewOpen}
          onClose={() => setPreviewOpen(false)}
          title="Bill Preview"
          content={'      TAVOLYN CAFE\n------------------------\nPaneer Tikka   1  280.00\nMasala Chai    2   80.00\n------------------------\nTOTAL             360.00'}
          onPrint={() => setPreviewOpen(false)}
        />
      </div>
    </ScrollArea>
  );
}
