// The dashboard: its own panels come with the reports feature; the outstanding credit sits below them.
import { OutstandingCreditPanel } from '@/features/customers/components/outstanding-credit-panel';
import { ScreenPlaceholder } from './placeholder-screens';

export default function DashboardRoute() {
  return (
    <div className="flex h-full flex-col items-center gap-6 overflow-y-auto p-4">
      <div className="h-40 w-full">
        <ScreenPlaceholder title="Dashboard" />
      </div>
      <OutstandingCreditPanel />
    </div>
  );
}
