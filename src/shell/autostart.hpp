#pragma once
// Start at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/tavolyn.desktop (~/.config/autostart when unset).
// The entry starts the program without extra arguments.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::shell {

class Autostart {
 public:
  // `entry` is the .desktop file; `program` the executable it starts.
  Autostart(std::filesystem::path entry, std::filesystem::path program);

  // The entry of this user's session, starting this very program.
  static Autostart for_current_user();
  static std::filesystem::path default_entry_path();

  // True when the entry exists and is not hidden.
  Result<bool> is_enabled() const;
  Status enable() const;
  // Removing an entry that is not there is no error.
  Status disable() const;

  const std::filesystem::path& entry() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::filesystem::path program_;
};

// The Exec value for a program path, quoted as desktop entries require.
std::string desktop_exec_value(std::string_view program);

}  // namespace tavolyn::shell
