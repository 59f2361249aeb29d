import { QueryClientProvider } from '@tanstack/react-query';
import { lazy, Suspense, useEffect, useState, type ReactNode } from 'react';
import { BrowserRouter, Route, Routes, useParams } from 'react-router-dom';
import { SessionControls } from '@/features/auth/components/session-shell';
import { createQueryClient } from '@/lib/query-client';
import { isDesktopShell } from '@/lib/platform';
// The theme store applies the stored theme as soon as the bundle loads.
import '@/features/theme/stores/theme-store';
import { ScreenPlaceholder } from './placeholder-screens';
import { ScreenGuard, Waiting } from './screen-guard';
import { Toaster } from './toaster';

const UiKitShowcase = lazy(() => import('./ui-kit-showcase'));
const SignedInHome = lazy(() => import('./signed-in-home'));

function KitchenDisplay() {
  const { station } = useParams();
  return <ScreenPlaceholder title={station ? `Kitchen Display: ${station}` : 'Kitchen Display'} />;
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

// In a browser without the host's bridge the kitchen display signs its device in over
// HTTP and passes no guard; everywhere else it is guarded like every screen.
function KdsRoute({ children }: { children: ReactNode }) {
  if (!isDesktopShell()) return <BrowserKitchenDisplay>{children}</BrowserKitchenDisplay>;
  return <ScreenGuard screen="kds">{children}</ScreenGuard>;
}

export function App() {
  const [client] = useState(createQueryClient);
  return (
    <QueryClientProvider client={client}>
      <BrowserRouter>
        <Routes>
          <Route
            path="/"
            element={
              <ScreenGuard screen="billing">
                <SessionControls>
                  {({ openSwitchUser }) => (
                    <Suspense fallback={<Waiting text="Loading..." />}>
                      <SignedInHome openSwitchUser={openSwitchUser} />
                    </Suspense>
                  )}
                </SessionControls>
              </ScreenGuard>
            }
          />
          <Route path="/dashboard" element={<ScreenGuard screen="dashboard"><ScreenPlaceholder title="Dashboard" /></ScreenGuard>} />
          <Route path="/customers" element={<ScreenGuard screen="customers"><ScreenPlaceholder title="Customers" /></ScreenGuard>} />
          <Route path="/audit" element={<ScreenGuard screen="audit"><ScreenPlaceholder title="Audit Log" /></ScreenGuard>} />
          <Route path="/kds" element={<KdsRoute><KitchenDisplay /></KdsRoute>} />
          <Route path="/kds/:station" element={<KdsRoute><KitchenDisplay /></KdsRoute>} />
          <Route
            path="/ui-kit"
            element={
              <Suspense fallback={<Waiting text="Loading..." />}>
                <UiKitShowcase />
              </Suspense>
            }
          />
        </Routes>
      </BrowserRouter>
      <Toaster />
    </QueryClientProvider>
  );
}
