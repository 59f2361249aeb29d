#pragma once
// Argument records of the commands of Settings update, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::commands {

using models::UpdateSettingsInput;

// Parameters, in the order in which they are read.

using UpdateSettingsArgs = TokenInputArgs<UpdateSettingsInput>;

}  // namespace tavolyn::commands
