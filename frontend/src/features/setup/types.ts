// What the scan for a primary answers, as the back end declares it.
export type { PrimaryCandidate } from '@/lib/bindings';
