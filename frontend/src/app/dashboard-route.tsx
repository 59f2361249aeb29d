// The dashboard: the reports feature's panels of today, with the outstanding credit below them.
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ArrowLeft } from '@/components/ui/icons';
import { OutstandingCreditPanel } from '@/features/customers/components/outstanding-credit-panel';
import { useCustomerEvents } from '@/features/customers/hooks/use-customer-events';
import { DashboardPanels } from '@/features/reports/components/dashboard-panels';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';

export default function DashboardRoute() {
  const topBar = useTopBarBottom<HTMLElement>();
  const navigate = useNavigate();
  useCustomerEvents();
  return (
    <div className="flex h-full flex-col gap-4 overflow-y-auto p-4">
      <header ref={topBar} className="flex items-center gap-3">
        <Button variant="outline" size="lg" onClick={() => navigate('/')}>
          <ArrowLeft className="mr-2 h-4 w-4" />
          Back to Billing
        </Button>
        <h1 className="text-2xl font-semibold">Dashboard</h1>
      </header>
      <DashboardPanels />
      <OutstandingCreditPanel />
    </div>
  );
}
