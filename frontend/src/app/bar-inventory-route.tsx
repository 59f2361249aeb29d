// The bar's stock screen on a page of its own, for those with the inventory screen, until
// the inventory panel hosts it as its "Bar Inventory" tab.
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ArrowLeft } from '@/components/ui/icons';
import { BarInventoryPanel } from '@/features/bar/components/bar-inventory-panel';

export default function BarInventoryRoute() {
  const navigate = useNavigate();
  return (
    <main className="mx-auto max-w-6xl space-y-4 p-4">
      <header className="flex items-center gap-3">
        <Button variant="outline" size="lg" onClick={() => navigate('/')}>
          <ArrowLeft className="mr-2 h-4 w-4" />
          Billing
        </Button>
        <h1 className="text-2xl font-semibold">Bar Inventory</h1>
      </header>
      <BarInventoryPanel />
    </main>
  );
}
