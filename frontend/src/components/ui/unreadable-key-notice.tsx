import { TriangleAlert } from './icons';

/**
 * What a screen that keeps a key says when the stored one cannot be read on this machine (it was
 * saved on another, as a restored backup brings it): the till cannot use it until it is typed again.
 */
export function UnreadableKeyNotice({ what, plural = false }: { what: string; plural?: boolean }) {
  return (
    <div role="alert" className="flex items-start gap-3 rounded-md border border-amber-300 bg-amber-50 p-3 text-amber-900 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-100">
      <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0" aria-hidden />
      <div>
        <p className="font-medium">The saved {what} cannot be read on this machine</p>
        <p className="text-sm">
          {plural
            ? 'They were saved on another computer, as a restored backup brings them. Enter them again and save to use them here.'
            : 'It was saved on another computer, as a restored backup brings it. Enter it again and save to use it here.'}
        </p>
      </div>
    </div>
  );
}
