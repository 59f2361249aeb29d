// A fixture of the area check (tests/sync/CMakeLists.txt), never compiled: a
// record owner reaching up into the sync, beside an include it may make.
#include "models/orders/order.hpp"
#include "sync/sync_log.hpp"
