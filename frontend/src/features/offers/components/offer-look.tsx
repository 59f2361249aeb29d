// An offer type's icon and colour, shared by the offer screens.
import { Gift } from '@/components/ui/icons';
import { mergeClasses } from '@/lib/utils';
import { offerTypeInfo } from '../discount-rules';

const COLOURS: Record<string, string> = {
  green: 'bg-green-100 text-green-700 dark:bg-green-950 dark:text-green-300',
  orange: 'bg-orange-100 text-orange-700 dark:bg-orange-950 dark:text-orange-300',
  blue: 'bg-blue-100 text-blue-700 dark:bg-blue-950 dark:text-blue-300',
  purple: 'bg-purple-100 text-purple-700 dark:bg-purple-950 dark:text-purple-300',
  pink: 'bg-pink-100 text-pink-700 dark:bg-pink-950 dark:text-pink-300',
  cyan: 'bg-cyan-100 text-cyan-700 dark:bg-cyan-950 dark:text-cyan-300',
};

export function OfferIcon({ type, className }: { type: string; className?: string }) {
  const colour = COLOURS[offerTypeInfo(type)?.color ?? 'green'];
  return (
    <span className={mergeClasses('inline-flex h-10 w-10 shrink-0 items-center justify-center rounded-md', colour, className)} aria-hidden>
      <Gift className="h-5 w-5" />
    </span>
  );
}

export const offerTypeLabel = (type: string) => offerTypeInfo(type)?.label ?? type;
