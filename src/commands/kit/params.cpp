/*
 * Composes the error replies for command arguments that cannot be read. Each reply opens with the
 * shared prefix naming the key and the command, followed by the specific cause.
 */
#include "commands/kit/params.hpp"

namespace tavolyn::commands {
namespace {

// Key "name" of command "create_role" gives "invalid args `name` for command `create_role`: ",
// with the trailing space ready for the cause.
std::string prefix(std::string_view command, std::string_view key) {
  std::string out = "invalid args `";
  out.append(key);
  out.append("` for command `");
  out.append(command);
  out.append("`: ");
  return out;
}

}  // namespace

std::string missing_key_reply(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_reply(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " expected a value for key " +
         std::string(key) + " but the IPC call used a bytes payload";
}

std::string refused_reply(std::string_view command, std::string_view key, std::string_view reason) {
  return prefix(command, key) + std::string(reason);
}

}  // namespace tavolyn::commands
