// The route table: every path of the front end and what it shows. Each screen passes the
// guard with its screen code; the kitchen display in a browser signs its device in over
// HTTP and passes none. A path that matches no route shows an empty page.
import { lazy, Suspense, useEffect, type ReactNode } from 'react';
import { useParams, type RouteObject } from 'react-router-dom';
import { isDesktopShell } from '@/lib/platform';
import { ScreenGuard, Waiting } from './screen-guard';
import { SessionControls } from './session-controls';

const SignedInHome = lazy(() => import('./signed-in-home'));
const CustomersRoute = lazy(() => import('./customers-route'));
const DashboardRoute = lazy(() => import('./dashboard-route'));
const ReportsRoute = lazy(() => import('./reports-route'));
const AuditPage = lazy(() => import('@/features/audit/components/audit-page'));
const TableOperationsLog = lazy(() => import('@/features/tables/components/table-operations-log').then((m) => ({ default: m.TableOperationsLog })));
// Development builds only: the production bundle holds neither the route nor the page.
const UiKitShowcase = import.meta.env.MODE === 'production' ? null : lazy(() => import('./ui-kit-showcase'));

const KitchenDisplayPage = lazy(() => import('./kitchen-display').then((m) => ({ default: m.KitchenDisplayWithBar })));

function KitchenDisplay() {
  const { station } = useParams();
  return (
    <Lazy>
      <KitchenDisplayPage routeStation={station ?? null} />
    </Lazy>
  );
}

const KDS_BROWSER_MODE_CLASS = 'kds-browser-mode';

// A kitchen screen in a browser is a long column of tickets: the page itself scrolls,
// unlike the fixed-height desktop layout.
function BrowserKitchenDisplay({ children }: { children: ReactNode }) {
  useEffect(() => {
    const marked = [document.documentElement, document.body];
    marked.forEach((el) => el.classList.add(KDS_BROWSER_MODE_CLASS));
    return () => marked.forEach((el) => el.classList.remove(KDS_BROWSER_MODE_CLASS));
  }, []);
  return <>{children}</>;
}

function KdsRoute({ children }: { children: ReactNode }) {
  if (!isDesktopShell()) return <BrowserKitchenDisplay>{children}</BrowserKitchenDisplay>;
  return <ScreenGuard screen="kds">{children}</ScreenGuard>;
}

function Lazy({ children }: { children: ReactNode }) {
  return <Suspense fallback={<Waiting text="Loading..." />}>{children}</Suspense>;
}

export const routes: RouteObject[] = [
  {
    path: '/',
    element: (
      <ScreenGuard screen="billing" noticesInTopBar>
        <SessionControls>
          {({ openSwitchUser }) => (
            <Lazy>
              <SignedInHome openSwitchUser={openSwitchUser} />
            </Lazy>
          )}
        </SessionControls>
      </ScreenGuard>
    ),
  },
  { path: '/dashboard', element: <ScreenGuard screen="dashboard"><Lazy><DashboardRoute /></Lazy></ScreenGuard> },
  { path: '/reports', element: <ScreenGuard screen="reports"><Lazy><ReportsRoute /></Lazy></ScreenGuard> },
  { path: '/customers', element: <ScreenGuard screen="customers"><Lazy><CustomersRoute /></Lazy></ScreenGuard> },
  { path: '/audit', element: <ScreenGuard screen="audit"><Lazy><AuditPage tableOperations={<TableOperationsLog />} /></Lazy></ScreenGuard> },
  { path: '/kds', element: <KdsRoute><KitchenDisplay /></KdsRoute> },
  { path: '/kds/:station', element: <KdsRoute><KitchenDisplay /></KdsRoute> },
  ...(UiKitShowcase ? [{ path: '/ui-kit', element: <Lazy><UiKitShowcase /></Lazy> }] : []),
];
