import type { ReactNode } from 'react';

/** The refusal box at the top of a form; nothing when there is no text. */
export function ErrorBox({ children }: { children: ReactNode }) {
  if (!children) return null;
  return (
    <div role="alert" className="rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive dark:text-red-300">
      {children}
    </div>
  );
}
