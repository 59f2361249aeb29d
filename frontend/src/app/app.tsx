import { QueryClientProvider } from '@tanstack/react-query';
import { lazy, Suspense, useState } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router-dom';
import { Spinner } from '@/components/ui/spinner';
import { SessionShell } from '@/features/auth/components/session-shell';
import { createQueryClient } from '@/lib/query-client';
// The theme store applies the stored theme as soon as the bundle loads.
import '@/features/theme/stores/theme-store';
import { Toaster } from './toaster';

const UiKitShowcase = lazy(() => import('./ui-kit-showcase'));
const SignedInHome = lazy(() => import('./signed-in-home'));

function Waiting({ text }: { text: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-muted-foreground">
      <Spinner className="h-8 w-8" />
      <span>{text}</span>
    </div>
  );
}

export function App() {
  const [client] = useState(createQueryClient);
  return (
    <QueryClientProvider client={client}>
      <BrowserRouter>
        <Routes>
          <Route
            path="/ui-kit"
            element={
              <Suspense fallback={<Waiting text="Loading..." />}>
                <UiKitShowcase />
              </Suspense>
            }
          />
          <Route
            path="*"
            element={
              <SessionShell>
                {({ openSwitchUser }) => (
                  <Suspense fallback={<Waiting text="Loading..." />}>
                    <SignedInHome openSwitchUser={openSwitchUser} />
                  </Suspense>
                )}
              </SessionShell>
            }
          />
        </Routes>
      </BrowserRouter>
      <Toaster />
    </QueryClientProvider>
  );
}
