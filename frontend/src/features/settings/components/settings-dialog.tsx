import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { ArrowLeft, Search, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { usePermissions } from '@/lib/auth/permissions';
import { mergeClasses } from '@/lib/utils';
import { searchSections, selectedSection, visibleSections, type SectionId } from '../sections';
import { AppearanceSection, type ThemeChoice } from './appearance-section';
import { BackupSection } from './backup-section';
import { BillingSection } from './billing-section';
import { CreditSection } from './credit-section';
import { DayCloseSection } from './day-close-section';
import { InventorySection, type InventoryLinks } from './inventory-section';
import { KdsSection } from './kds-section';
import { OrderTypesSection } from './order-types-section';
import { ProfileSection } from './profile-section';
import { ReservationsSection } from './reservations-section';
import type { RecoveryKeyActions } from './security-dialogs';
import { SecuritySection } from './security-section';
import { SystemSection } from './system-section';
import { TokenSection } from './token-section';

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The sections other features own (My Account, Users, Roles, ...), composed by the app. */
  hosted: Partial<Record<SectionId, ReactNode>>;
  theme: ThemeChoice;
  onThemeChange: (theme: ThemeChoice) => void;
  inventoryLinks?: InventoryLinks;
  /** How the owner keeps a regenerated recovery key (copy, save to a file). */
  recoveryKey: RecoveryKeyActions;
}

/** A section of another feature, under its label; a note where that feature has none yet. */
function HostedSection({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section className="space-y-6" aria-label={label}>
      <h2 className="text-2xl font-semibold tracking-tight">{label}</h2>
      {children ?? <p className="text-sm text-muted-foreground">This section is not available on this terminal yet.</p>}
    </section>
  );
}

function SectionContent({ id, label, props }: { id: SectionId; label: string; props: SettingsDialogProps }) {
  switch (id) {
    case 'profile':
      return <ProfileSection />;
    case 'billing':
      return <BillingSection />;
    case 'payments':
      // The payments feature's section carries its own heading, like the offers tab.
      return props.hosted.payments ?? <HostedSection label={label}>{null}</HostedSection>;
    case 'orders':
      return <OrderTypesSection />;
    case 'inventory':
      return <InventorySection {...props.inventoryLinks} />;
    case 'export':
      return <DayCloseSection />;
    case 'token':
      return <TokenSection />;
    case 'reservations':
      return <ReservationsSection />;
    case 'system':
      return <SystemSection />;
    case 'khata':
      return <CreditSection />;
    case 'security':
      return <SecuritySection recoveryKey={props.recoveryKey} />;
    case 'kds':
      return <KdsSection />;
    case 'backup':
      return <BackupSection />;
    case 'appearance':
      return <AppearanceSection theme={props.theme} onThemeChange={props.onThemeChange} />;
    case 'offers':
      // The offers tab carries its own heading ("Offers & Promotions").
      return props.hosted.offers ?? <HostedSection label={label}>{null}</HostedSection>;
    case 'cloud':
      // The Cloud Sync panel carries its own heading and its line about the primary.
      return props.hosted.cloud ?? <HostedSection label={label}>{null}</HostedSection>;
    case 'aggregator':
      // The aggregator section carries its own heading ("Aggregator Integration").
      return props.hosted.aggregator ?? <HostedSection label={label}>{null}</HostedSection>;
    default:
      return <HostedSection label={label}>{props.hosted[id]}</HostedSection>;
  }
}

/**
 * Every restaurant setting in one dialog over the whole window: the sections the user may see
 * on the left with a search box, the chosen one on the right. Each section loads its own data.
 */
export function SettingsDialog(props: SettingsDialogProps) {
  const { open, onOpenChange } = props;
  const { permissions } = usePermissions();
  const [search, setSearch] = useState('');
  const [remembered, setRemembered] = useState<SectionId | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setSearch('');
    setRemembered(null);
  }, [open]);

  const visible = useMemo(() => visibleSections(permissions), [permissions]);
  const found = useMemo(() => searchSections(visible, search), [visible, search]);
  const selected = selectedSection(remembered, found, visible);
  const label = visible.find((s) => s.id === selected)?.label ?? 'My Account';

  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="right" hideCloseButton className="flex h-full w-full max-w-none flex-col gap-0 p-0 sm:max-w-none" data-testid="settings-dialog">
        <header className="flex items-center gap-3 border-b px-4 py-3">
          <Button variant="ghost" size="lg" className="h-11 w-11 p-0" aria-label="Back" onClick={() => onOpenChange(false)}>
            <ArrowLeft className="h-5 w-5" aria-hidden />
          </Button>
          <SheetTitle className="text-xl">Settings</SheetTitle>
          <SheetDescription className="sr-only">Restaurant settings by section</SheetDescription>
        </header>
        <div className="flex min-h-0 flex-1">
          <nav className="flex w-64 shrink-0 flex-col border-r" aria-label="Settings sections">
            <div className="relative p-3">
              <Search className="pointer-events-none absolute left-6 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
              <Input
                ref={searchBox}
                className="h-11 px-9"
                placeholder="Search settings..."
                aria-label="Search settings"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
              {search && (
                <button
                  type="button"
                  className="absolute right-4 top-1/2 inline-flex h-9 w-9 -translate-y-1/2 items-center justify-center rounded-sm text-muted-foreground hover:text-foreground"
                  aria-label="Clear search"
                  onClick={() => {
                    setSearch('');
                    searchBox.current?.focus();
                  }}
                >
                  <X className="h-4 w-4" aria-hidden />
                </button>
              )}
            </div>
            <ul className="min-h-0 flex-1 space-y-1 overflow-y-auto px-3 pb-3" data-testid="settings-section-list">
              {found.map((s) => (
                <li key={s.id}>
                  <button
                    type="button"
                    aria-current={s.id === selected ? 'page' : undefined}
                    className={mergeClasses(
                      'flex min-h-11 w-full items-center rounded-md px-3 text-left text-sm hover:bg-accent',
                      s.id === selected && 'bg-primary font-medium text-primary-foreground hover:bg-primary/90',
                    )}
                    onClick={() => setRemembered(s.id)}
                  >
                    {s.label}
                  </button>
                </li>
              ))}
              {found.length === 0 && <li className="px-3 py-2 text-sm text-muted-foreground">No settings found for “{search}”</li>}
            </ul>
          </nav>
          <main className="min-h-0 flex-1 overflow-y-auto" data-testid="settings-content">
            <div className="mx-auto max-w-4xl p-6">
              <SectionContent key={selected} id={selected} label={label} props={props} />
            </div>
          </main>
        </div>
      </SheetContent>
    </Sheet>
  );
}
