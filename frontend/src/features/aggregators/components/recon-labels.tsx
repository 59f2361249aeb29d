// How the reconciliation screens name and colour statuses: one table per vocabulary.
import { Badge } from '@/components/ui/badge';

const SESSION_STATUS: Record<string, { label: string; tone: string }> = {
  imported: { label: 'Imported', tone: 'bg-amber-100 text-amber-900 dark:bg-amber-900/40 dark:text-amber-100' },
  matched: { label: 'Matched', tone: 'bg-blue-100 text-blue-900 dark:bg-blue-900/40 dark:text-blue-100' },
  in_review: { label: 'In Review', tone: 'bg-purple-100 text-purple-900 dark:bg-purple-900/40 dark:text-purple-100' },
  finalized: { label: 'Finalized', tone: 'bg-green-100 text-green-900 dark:bg-green-900/40 dark:text-green-100' },
};

const RED = 'bg-red-100 text-red-900 dark:bg-red-900/40 dark:text-red-100';
const MATCH_STATUS: Record<string, { label: string; tone: string }> = {
  matched: { label: 'Matched', tone: 'bg-green-100 text-green-900 dark:bg-green-900/40 dark:text-green-100' },
  mismatch: { label: 'Mismatch', tone: 'bg-amber-100 text-amber-900 dark:bg-amber-900/40 dark:text-amber-100' },
  missing_in_pos: { label: 'Missing in POS', tone: RED },
  missing_in_payout: { label: 'Missing in Payout', tone: RED },
};

const RESOLUTION: Record<string, { label: string; tone: string }> = {
  pending: { label: 'Pending', tone: 'text-muted-foreground' },
  resolved: { label: 'Resolved', tone: 'bg-green-100 text-green-900 dark:bg-green-900/40 dark:text-green-100' },
  disputed: { label: 'Disputed', tone: RED },
};

export const DISPUTE_REASONS = [
  { value: 'overcharged_commission', label: 'Overcharged commission' },
  { value: 'missing_order', label: 'Missing order' },
  { value: 'incorrect_refund', label: 'Incorrect refund' },
  { value: 'wrong_tcs_tds', label: 'Wrong TCS/TDS' },
  { value: 'other', label: 'Other' },
] as const;

export const MATCH_FILTERS = [
  { value: 'all', label: 'All statuses' },
  ...Object.entries(MATCH_STATUS).map(([value, s]) => ({ value, label: s.label })),
];

export const RESOLUTION_FILTERS = [{ value: 'all', label: 'All' }, ...Object.entries(RESOLUTION).map(([value, s]) => ({ value, label: s.label }))];

function Tone({ entry, text }: { entry?: { label: string; tone: string }; text: string }) {
  if (!entry) return <Badge variant="outline">{text}</Badge>;
  return (
    <Badge variant="outline" className={`border-transparent ${entry.tone}`}>
      {entry.label}
    </Badge>
  );
}

export const SessionStatusBadge = ({ status }: { status: string }) => <Tone entry={SESSION_STATUS[status]} text={status} />;
export const MatchStatusBadge = ({ status }: { status: string }) => <Tone entry={MATCH_STATUS[status]} text={status} />;
export function ResolutionBadge({ status }: { status: string }) {
  const entry = RESOLUTION[status];
  if (status === 'pending' || !entry) return <Badge variant="outline" className="text-muted-foreground">{entry?.label ?? status}</Badge>;
  return <Tone entry={entry} text={status} />;
}

export function platformName(platform: string): string {
  return platform.charAt(0).toUpperCase() + platform.slice(1);
}

/** The payout difference the screens show only when it exceeds the matching tolerance. */
export const PAYOUT_MATCH_TOLERANCE = 1.0;
