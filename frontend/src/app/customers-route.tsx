// The customer register with the restaurant's default credit limit for its dialog.
import { CustomersPage } from '@/features/customers/components/customers-page';
import { useCustomerEvents } from '@/features/customers/hooks/use-customer-events';
import { useSettings } from '@/lib/settings';

export default function CustomersRoute() {
  const settings = useSettings();
  useCustomerEvents();
  return <CustomersPage defaultCreditLimit={settings.data?.defaultCreditLimit ?? 5000} />;
}
