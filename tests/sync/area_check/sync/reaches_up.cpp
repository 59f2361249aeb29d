// A fixture of the area check (tests/sync/CMakeLists.txt), never compiled: a
// file of the sync reaching up into a command and the shell, beside the
// includes the check lets through.
#include "commands/orders/orders.hpp"
#include "records/orders/order_store.hpp"
#include "shell/window.hpp"
#include "sync/messages/sender.hpp"
