import { configure } from '@testing-library/dom';

// Screens behind a lazily loaded route are compiled on their first import in the
// test runner, which on a busy machine can take tens of seconds: waiting queries
// allow for it (a query that holds returns at once), and a screen that never
// appears still fails.
configure({ asyncUtilTimeout: 60_000 });
