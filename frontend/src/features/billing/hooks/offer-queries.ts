import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CartItemForEvaluation, OfferEvaluationContext } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { tillApi } from '../api';

// Under the offers' root, so that a change of the offers marks the cart's choice stale too.
const applicableOfferKey = (context: OfferEvaluationContext | undefined, items: CartItemForEvaluation[]) => queryKey(QUERY_ROOTS.offers, 'applicable', context, items);

/** The offers the cart qualifies for; asked only for a cart with at least one line. */
export function useApplicableOffers(context: OfferEvaluationContext | undefined, items: CartItemForEvaluation[]) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: applicableOfferKey(context, items),
    queryFn: () => tillApi.getApplicableOffers(context!, items),
    staleTime: 10_000,
    enabled: Boolean(token) && Boolean(context) && items.length > 0,
  });
}
