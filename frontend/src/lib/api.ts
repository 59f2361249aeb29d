// Kept only for the set-up feature's recovery-key actions, which still import the set-up
// API object from here; once they import it from their own feature (../api) this file
// goes. Nothing else may import it: lib/ does not depend on features.
export { setupApi } from '@/features/setup/api';
