// What this terminal's network services are doing (the primary's sync server, the local web server
// for kitchen displays, handhelds and platform webhooks), as the set-up wizard's last step and the
// main screen show it. A service that cannot start is named with its cause, what to do about it and
// how often it is tried again; the back end keeps trying, and the notice goes once it serves. Kept
// apart from any one feature: the set-up wizard and the main screen both read it.
import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { publicCommand } from './api-client';
import type { ScreenNotice } from './screen-notices';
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
 * The main screen's notice of the services that cannot start, read again every 3 s so that it
 * comes and goes with them; null while every service serves. Tapping it shows what failed, why,
 * and what to do.
 */
export function useServiceNotice(): ScreenNotice | null {
  const statuses = useServiceStatus(3_000).data;
  return useMemo(() => {
    const failed = failedServices(statuses);
    if (failed.length === 0) return null;
    return {
      key: 'services',
      label: SERVICE_NOTICE_LABEL,
      title: failed.map((s) => serviceProblemLines(s).title).join('; '),
      tone: 'danger',
      details: <ServiceProblems statuses={statuses} className="space-y-2" />,
    };
  }, [statuses]);
}
