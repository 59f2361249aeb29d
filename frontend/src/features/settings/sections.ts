// The settings dialog's sections: who sees each, what the search finds it by, and which one
// the content pane shows. Pure, so that the rules can be tested without a screen.

export type SectionId =
  | 'account'
  | 'aggregator'
  | 'appearance'
  | 'export'
  | 'backup'
  | 'billing'
  | 'cloud'
  | 'inventory'
  | 'khata'
  | 'kds'
  | 'instructions'
  | 'loyalty'
  | 'offers'
  | 'orders'
  | 'payments'
  | 'printer'
  | 'profile'
  | 'reservations'
  | 'roles'
  | 'security'
  | 'stations'
  | 'system'
  | 'token'
  | 'users';

export interface SettingsSectionEntry {
  id: SectionId;
  label: string;
  /** Whether a user holding the codes that `holds` answers for sees the section. */
  shownTo: (holds: (code: string) => boolean) => boolean;
  keywords: string;
}

const always = () => true;
const holding =
  (...codes: string[]) =>
  (holds: (code: string) => boolean) =>
    codes.some(holds);

/** In list order. */
export const SETTINGS_SECTIONS: readonly SettingsSectionEntry[] = [
  {
    id: 'account',
    label: 'My Account',
    shownTo: always,
    keywords: 'my account profile display name email phone sound alert notifications password change password login pin quick login',
  },
  {
    id: 'aggregator',
    label: 'Aggregators',
    shownTo: holding('screen:aggregators'),
    keywords: 'aggregator integration zomato swiggy urbanpiper api key secret webhook auto-accept orders outlet status',
  },
  {
    id: 'appearance',
    label: 'Appearance',
    shownTo: holding('screen:settings'),
    keywords: 'appearance theme light dark system display brightness background',
  },
  {
    id: 'export',
    label: 'Day Close',
    shownTo: holding('screen:settings'),
    keywords:
      'day close automation auto-print z-report auto-export export folder reports excel csv pdf sales report item sales tax report cash drawer staff performance kot timing',
  },
  {
    id: 'backup',
    label: 'Backup',
    shownTo: holding('settings:edit_security'),
    keywords: 'backup database auto-backup day close backup folder manual backup create backup retention cloud restore manager pin',
  },
  {
    id: 'billing',
    label: 'Billing & Tax',
    shownTo: holding('screen:settings'),
    keywords:
      'billing tax gst tax inclusive pricing mrp liquor vat state vat rate default gst rate charges payment controls require gstin service charge percentage fixed dine-in takeaway delivery packaging charge bill formatting round off bill prefix kot prefix upi qr code upi id vpa print qr',
  },
  {
    id: 'cloud',
    label: 'Cloud Sync',
    shownTo: holding('screen:settings'),
    keywords: 'cloud sync dashboard analytics api url api key connection push data owner',
  },
  {
    id: 'inventory',
    label: 'Inventory',
    shownTo: holding('screen:settings'),
    keywords:
      'inventory stock deduction automatic stock kot ingredients alerts low stock liquor wastage spillage breakage complimentary tasting expired food wastage daily wastage threshold manage stock items configure recipes',
  },
  {
    id: 'khata',
    label: 'Credit / Khata',
    shownTo: holding('screen:settings'),
    keywords: 'credit khata udhar house account credit limit credit balance credit payment settlement outstanding',
  },
  {
    id: 'kds',
    label: 'KDS',
    shownTo: holding('screen:settings'),
    keywords:
      'kitchen display system kds browser access timing thresholds warning threshold overdue threshold heartbeat interval websocket inactivity timeout max connections',
  },
  {
    id: 'instructions',
    label: 'KOT Instructions',
    shownTo: holding('screen:settings'),
    keywords: 'special instructions instruction chips kot items reorder add instruction delete instruction reset defaults quick chips',
  },
  {
    id: 'loyalty',
    label: 'Loyalty',
    shownTo: holding('screen:settings'),
    keywords:
      'loyalty program points earning rate points per rupee redemption value discount max redemption points expiry inactivity tiers tier min spend multiplier lifetime spend',
  },
  {
    id: 'offers',
    label: 'Offers',
    shownTo: holding('screen:settings'),
    keywords:
      'offers promotions create offer bogo happy hour combo volume first time category active offers inactive offers valid date usage limit',
  },
  {
    id: 'orders',
    label: 'Order Types',
    shownTo: holding('screen:settings'),
    keywords: 'order types dine-in takeaway delivery available order types enable order types service model',
  },
  {
    id: 'payments',
    label: 'Payments',
    shownTo: holding('screen:settings'),
    keywords: 'payment settlement reconciliation gateway fees threshold validation warning direct aggregator card upi wallet',
  },
  {
    id: 'printer',
    label: 'Printer',
    shownTo: holding('screen:settings', 'settings:edit_printer'),
    keywords:
      'printer bill printer kot printer connection type usb network paper width 80mm 58mm ip address port test printer station printers kitchen stations kot routing relay print relay',
  },
  {
    id: 'profile',
    label: 'Profile',
    shownTo: holding('screen:settings'),
    keywords:
      'restaurant profile restaurant name app branding app name title bar business information address phone number compliance gst number fssai license number state code place of supply sac code bill footer text authorized signatory',
  },
  {
    id: 'reservations',
    label: 'Reservations',
    shownTo: holding('screen:settings'),
    keywords:
      'reservations time slot dining duration buffer time cleanup capacity limit max reservations per slot auto no-show grace period waitlist avg table turnover wait times',
  },
  {
    id: 'roles',
    label: 'Roles',
    shownTo: holding('screen:users'),
    keywords: 'role management roles permissions system roles custom roles add role create role description permission',
  },
  {
    id: 'security',
    label: 'Security',
    shownTo: holding('settings:edit_security'),
    keywords:
      'security manager pin set pin change pin forgot pin password recovery key app lock auto-lock inactivity login settings default login method shift management enable shift staff accountability authorization require pin voids refunds comp items role configuration waiters can process payments kitchen can view inventory cashier discount limit discount approval threshold',
  },
  {
    id: 'stations',
    label: 'Stations',
    shownTo: holding('screen:settings'),
    keywords: 'kitchen stations add station station name slug display name kot routing kds filtering menu item assignment',
  },
  {
    id: 'system',
    label: 'System',
    shownTo: holding('screen:settings'),
    keywords: 'system startup launch on startup autostart primary terminal client terminal',
  },
  {
    id: 'token',
    label: 'Token Slip',
    shownTo: holding('screen:settings'),
    keywords: 'token slip token system enable token slips token numbers payment token mode token on bill separate slip order types',
  },
  {
    id: 'users',
    label: 'Users',
    shownTo: holding('screen:users'),
    keywords:
      'user management users create user add user username display name password email phone role edit user reset password set pin deactivate user active users inactive users owner manager cashier waiter kitchen bar',
  },
];

/** The sections a user of these codes sees, in list order. */
export function visibleSections(permissions: readonly string[]): SettingsSectionEntry[] {
  const held = new Set(permissions);
  const holds = (code: string) => held.has(code);
  return SETTINGS_SECTIONS.filter((s) => s.shownTo(holds));
}

/** The sections whose label or keywords contain the trimmed, lower-cased search; all of them for a blank one. */
export function searchSections(sections: readonly SettingsSectionEntry[], search: string): SettingsSectionEntry[] {
  const query = search.trim().toLowerCase();
  if (!query) return [...sections];
  return sections.filter((s) => s.label.toLowerCase().includes(query) || s.keywords.includes(query));
}

/**
 * The section the pane shows: the remembered one while the search keeps it, else the first
 * the search keeps, else the first visible one, else My Account. The pane never goes empty.
 */
export function selectedSection(
  remembered: SectionId | null,
  found: readonly SettingsSectionEntry[],
  visible: readonly SettingsSectionEntry[],
): SectionId {
  if (remembered && found.some((s) => s.id === remembered)) return remembered;
  return found[0]?.id ?? visible[0]?.id ?? 'account';
}
