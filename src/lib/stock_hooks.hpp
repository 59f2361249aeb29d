#pragma once
// The start-up's inventory checks, as the stock family runs them: the drift
// scan, its "stock_drift" alerts and the expiry alerts. Set once on the
// hooks before the start-up runs.

#include "lib/startup.hpp"

namespace tavolyn::app {

void install_stock_hooks(StartupHooks& hooks);

}  // namespace tavolyn::app
