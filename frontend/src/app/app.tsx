import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { BrowserRouter, useRoutes } from 'react-router-dom';
import { createQueryClient } from '@/lib/query-client';
// The theme store applies the stored theme as soon as the bundle loads.
import '@/features/theme/stores/theme-store';
import { routes } from './routes';
import { Toaster } from './toaster';

function Routes() {
  return useRoutes(routes);
}

export function App() {
  const [client] = useState(createQueryClient);
  return (
    <QueryClientProvider client={client}>
      <BrowserRouter>
        <Routes />
      </BrowserRouter>
      <Toaster />
    </QueryClientProvider>
  );
}
