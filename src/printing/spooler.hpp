#pragma once
// The CUPS side of the driver (driver.hpp has the public calls): the state of
// one local queue. Blocks its thread for CUPS's requests.

#include <string_view>

namespace tavolyn::printing {

// Idle or processing, and accepting jobs. A queue CUPS does not know, a
// stopped one, one that reports no state, or CUPS unreachable: false.
bool cups_queue_online(std::string_view name);

}  // namespace tavolyn::printing
