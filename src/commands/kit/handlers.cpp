/*
 * Builds the refusal texts with which the command runners answer an unbuilt command or a missing
 * managed state.
 */
#include "commands/kit/handlers.hpp"

namespace tavolyn::commands {

std::string not_available_text(std::string_view name) {
  return "Command " + std::string(name) + " is not available yet";
}

std::string state_missing_text(std::string_view name, std::string_view state) {
  return "state not managed for field `" + std::string(state) + "` on command `" + std::string(name) + "`";
}

}  // namespace tavolyn::commands
