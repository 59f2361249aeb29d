#pragma once
// The write test that a backup folder passes before backups are switched on
// for it: a folder the backups cannot write to would fail every scheduled
// backup silently, hours later.

#include <string_view>

#include "common/result.hpp"

namespace tavolyn::settings {

// The file written and removed inside the folder.
inline constexpr const char* kBackupProbeFileName = ".pos_backup_test";

// Creates `folder` with every missing parent (an existing folder is fine),
// writes the four bytes "test" into the probe file, reads it back and
// removes it (the outcome of those two is not looked at). Touches the file
// system only; call it without the database lock.
// Refusal: "Backup folder is not writable: " + folder + " (" + the system's text + ")".
Status check_backup_folder_writable(std::string_view folder);

}  // namespace tavolyn::settings
