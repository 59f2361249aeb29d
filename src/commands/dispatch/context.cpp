/*
 * Hands events to the bus as JSON text.
 */
#include "commands/dispatch/context.hpp"

#include "json/write.hpp"

namespace tavolyn::commands {

void AppHandle::emit(std::string_view event, const json::Value& payload) const {
  // Tested first, so without a bus nothing is serialized.
  if (events_ == nullptr) return;
  events_->emit(event, json::to_string(payload));
}

}  // namespace tavolyn::commands
