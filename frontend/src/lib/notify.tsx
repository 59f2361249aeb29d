// Notifications: the one wrapper through which screens raise them.
import type { ReactNode } from 'react';
import { toast } from 'sonner';

export interface NotifyOptions {
  duration?: number;
  description?: ReactNode;
  dismissible?: boolean;
  id?: string | number;
  action?: { label: string; onClick: () => void };
}

const DEFAULT_DURATION = 4_000;

function options(o: NotifyOptions = {}) {
  return {
    duration: o.duration ?? DEFAULT_DURATION,
    description: o.description,
    dismissible: o.dismissible ?? true,
    id: o.id,
    action: o.action ? { label: o.action.label, onClick: () => o.action?.onClick() } : undefined,
  };
}

export const notify = {
  success: (message: ReactNode, o?: NotifyOptions) => toast.success(message, options(o)),
  error: (message: ReactNode, o?: NotifyOptions) => toast.error(message, options(o)),
  warning: (message: ReactNode, o?: NotifyOptions) => toast.warning(message, options(o)),
  info: (message: ReactNode, o?: NotifyOptions) => toast.info(message, options(o)),
  /** Stays until dismissed. */
  loading: (message: ReactNode, o?: NotifyOptions) => toast.loading(message, { ...options(o), duration: Infinity }),
  dismiss: (id?: string | number) => toast.dismiss(id),
  /** Shows the loading text, then the success or error text; hands back the promise's outcome. */
  promise: <T,>(promise: Promise<T>, texts: { loading: ReactNode; success: ReactNode; error: ReactNode }): Promise<T> => {
    toast.promise(promise, texts);
    return promise;
  },
};
