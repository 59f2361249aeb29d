import { configure } from '@testing-library/dom';

// Screens behind a lazily loaded route are compiled on their first import in the
// test runner, which on a busy machine takes seconds: waiting queries allow for it,
// and a screen that never appears still fails.
configure({ asyncUtilTimeout: 10_000 });
