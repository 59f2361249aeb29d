import { Badge } from '@/components/ui/badge';
import { Crown, Star, Trophy } from '@/components/ui/icons';
import { mergeClasses } from '@/lib/utils';

const PROMPT_COLOURS: Record<string, string> = {
  gold: 'border-amber-500 text-amber-700 dark:text-amber-300',
  silver: 'border-slate-400 text-slate-600 dark:text-slate-300',
  platinum: 'border-purple-500 text-purple-700 dark:text-purple-300',
};

/** The tier as the dialogs and the customer prompt show it: first letter upper case. */
export function TierBadge({ tier }: { tier: string }) {
  const key = tier.toLowerCase();
  const Icon = key === 'gold' ? Star : key === 'platinum' ? Crown : null;
  return (
    <Badge variant="outline" className={mergeClasses('gap-1', PROMPT_COLOURS[key] ?? 'border-orange-500 text-orange-700 dark:text-orange-300')}>
      {Icon && <Icon className="h-3 w-3" />}
      {tier.charAt(0).toUpperCase() + tier.slice(1)}
    </Badge>
  );
}

/** The tier as the details sheet shows it: as stored, after an icon. */
export function SheetTierBadge({ tier }: { tier: string }) {
  const key = tier.toLowerCase();
  const colour = key === 'gold' ? 'border-yellow-500 text-yellow-700' : key === 'silver' ? 'border-gray-400 text-gray-600' : 'border-orange-700 text-orange-800';
  return (
    <Badge variant="outline" className={mergeClasses('gap-1 dark:text-foreground', colour)}>
      <Trophy className="h-3 w-3" />
      {tier}
    </Badge>
  );
}
