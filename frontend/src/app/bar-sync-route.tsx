// A page of its own for the bar transfer link until the inventory sheet gives it its
// "Bar Sync" tab.
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ArrowLeft } from '@/components/ui/icons';
import { BarSyncPanel } from '@/features/bar/components/bar-sync-panel';

export default function BarSyncRoute() {
  const navigate = useNavigate();
  return (
    <main className="mx-auto flex w-full max-w-5xl flex-col gap-4 overflow-y-auto p-4">
      <div className="flex items-center gap-2">
        <Button variant="ghost" size="lg" aria-label="Back" onClick={() => navigate(-1)}>
          <ArrowLeft />
        </Button>
        <h1 className="text-xl font-semibold">Bar Sync</h1>
      </div>
      <BarSyncPanel />
    </main>
  );
}
