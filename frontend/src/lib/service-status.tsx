// What this terminal's network services are doing (the primary's sync server, the local web server
// for kitchen displays, handhelds and platform webhooks), as the set-up wizard's last step and the
// main screen show it. A service that cannot start is named with its cause, what to do about it and
// how often it is tried again; the back end keeps trying, and the notice goes once it serves. Kept
// apart from any one feature: the set-up wizard and the main screen both read it.
import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { TriangleAlert } from '@/components/ui/icons';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/overlays';
import { publicCommand } from './api-client';
import { mergeClasses } from './utils';
import type { ServiceStatus } from './bindings';
import { QUERY_ROOTS, queryKey } from './query-keys';
import { counted } from '@/lib/format';

// No session: the set-up wizard reads it before anyone has signed in.
export const serviceStatusApi = { getServiceStatus: publicCommand('get_service_status') };
export const serviceStatusKey = queryKey(QUERY_ROOTS.services, 'status');

/** The services' statuses, read again every `everyMs` while mounted, so that a failure and its end both show. */
export function useServiceStatus(everyMs: number, enabled = true) {
  return useQuery({
    queryKey: serviceStatusKey,
    queryFn: () => serviceStatusApi.getServiceStatus(),
    refetchInterval: everyMs,
    staleTime: 0,
    enabled,
  });
}

export const failedServices = (all: readonly ServiceStatus[] | undefined) => (all ?? []).filter((s) => s.state === 'failed');

/** The lines a person reads of a service that could not start. */
export function serviceProblemLines(s: ServiceStatus) {
  const tries = s.failedTries === 1 ? '1 try has failed' : `${s.failedTries} tries have failed`;
  return {
    title: `${s.name} could not start on port ${s.port}`,
    cause: `Cause: ${s.cause ?? 'unknown'}`,
    advice: s.advice ?? '',
    retry: s.retrySeconds ? `Tavolyn tries again every ${counted(s.retrySeconds, 'second')} (${tries} so far).` : '',
  };
}

/** One box per service that could not start; nothing while every service serves. */
export function ServiceProblems({ statuses, className }: { statuses: readonly ServiceStatus[] | undefined; className?: string }) {
  const failed = failedServices(statuses);
  if (failed.length === 0) return null;
  return (
    <div className={className} data-testid="service-problems">
      {failed.map((s) => {
        const t = serviceProblemLines(s);
        return (
          <div
            key={s.service}
            role="alert"
            data-service={s.service}
            className="space-y-1 rounded-md border border-destructive/50 bg-destructive/10 p-3 text-left text-sm text-destructive dark:text-red-300"
          >
            <p className="font-semibold">{t.title}</p>
            <p className="break-words">{t.cause}</p>
            {t.advice && <p>{t.advice}</p>}
            {t.retry && <p className="text-xs">{t.retry}</p>}
          </div>
        );
      })}
    </div>
  );
}

/** What the main screen's notice says on its face; the details are a tap away. */
export const SERVICE_NOTICE_LABEL = 'Server down';

/**
 * The main screen's notice of a service that cannot start, in the place of `children` (the
 * restaurant's name): the two share one cell whose width is the name's alone (at least the
 * notice's short label), both always laid out and one of them hidden, so that the room is the
 * same whether the notice shows or not and nothing beside it ever moves when a service fails or
 * starts again. Tapping the notice opens what failed, why, and what to do.
 */
export function ServiceNoticeSlot({ children, className }: { children?: ReactNode; className?: string }) {
  const status = useServiceStatus(3_000);
  const failed = failedServices(status.data);
  const showing = failed.length > 0;
  const named = failed.map((s) => serviceProblemLines(s).title).join('; ');
  return (
    <div className={mergeClasses('grid min-w-[6.5rem] shrink-0 items-center [&>*]:[grid-area:1/1]', className)} data-testid="service-notice-slot">
      <div className={mergeClasses('min-w-0', showing && 'invisible')} aria-hidden={showing}>
        {children}
      </div>
      <Popover>
        <PopoverTrigger asChild>
          {/* Width 0 at least the cell's: the notice fills the name's room and never widens it. */}
          <button
            type="button"
            tabIndex={showing ? 0 : -1}
            aria-hidden={!showing}
            aria-label={showing ? `${named}: what to do` : undefined}
            className={mergeClasses(
              'flex h-11 w-0 min-w-full items-center gap-1 overflow-hidden rounded-md bg-destructive px-1.5 text-xs font-bold text-destructive-foreground',
              !showing && 'invisible',
            )}
            data-testid="service-notice"
          >
            <TriangleAlert className="h-4 w-4 shrink-0" aria-hidden />
            <span className="truncate">{SERVICE_NOTICE_LABEL}</span>
          </button>
        </PopoverTrigger>
        {showing && (
          <PopoverContent align="start" className="w-[min(28rem,calc(100vw-2rem))] space-y-2">
            <ServiceProblems statuses={status.data} className="space-y-2" />
          </PopoverContent>
        )}
      </Popover>
    </div>
  );
}
