// Why the till refuses a liquor item: without a recipe its pours would never leave stock.
import { AlertDialog, AlertDialogAction, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogTitle } from '@/components/ui/alert-dialog';
import { useLiquorItemsWithCompleteRecipes } from '../hooks';

export function useCompleteDrinkRecipes(): ReadonlySet<string> | undefined {
  const ids = useLiquorItemsWithCompleteRecipes().data;
  // One set per answer, so that the till's tiles redraw only when the list changes.
  return ids ? completeSets.get(ids) ?? remember(ids) : undefined;
}

const completeSets = new WeakMap<string[], ReadonlySet<string>>();
function remember(ids: string[]): ReadonlySet<string> {
  const set = new Set(ids);
  completeSets.set(ids, set);
  return set;
}

export function DrinkRecipeMissingDialog({ itemName, onClose }: { itemName: string | null; onClose: () => void }) {
  return (
    <AlertDialog open={itemName !== null} onOpenChange={(o) => !o && onClose()}>
      <AlertDialogContent
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }}
      >
        <AlertDialogTitle>Drink Recipe Not Configured</AlertDialogTitle>
        <AlertDialogDescription asChild>
          <div className="space-y-2">
            <p>{`${itemName ?? ''} cannot be added to the order because it has no drink recipe configured. Without a recipe, stock will not be deducted when the KOT is prepared.`}</p>
            <p>
              Go to <strong>Menu Management</strong> → edit this item → <strong>Recipe</strong> tab to configure one.
            </p>
          </div>
        </AlertDialogDescription>
        <AlertDialogFooter>
          <AlertDialogAction autoFocus onClick={onClose}>
            OK
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
