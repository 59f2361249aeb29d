#pragma once
// Where wastage evidence photos live under the data folder, and the one rule
// that decides whether a stored photo path may be opened or deleted. Food
// and bar wastage both store these paths; a path from a record or from the
// screen is outside input, so nothing leaves the data folder through it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::commands {

inline constexpr std::string_view kWastagePhotoFolder = "wastage-photos/";
inline constexpr std::size_t kMaxWastagePhotoBytes = 10 * 1024 * 1024;

// "Photo too large (12.0 MB). Maximum is 10 MB." above the limit.
Status check_wastage_photo_size(std::size_t bytes);

// The canonical file a relative photo path names, inside the canonical data
// folder. Refusals: "Invalid photo path" (a "..", shorter than 15 bytes, not
// under "wastage-photos/", or resolving outside the folder, links followed),
// "Failed to read photo: " + cause, "Failed to resolve app data dir: " + cause.
Result<std::filesystem::path> resolve_wastage_photo(const std::filesystem::path& data_dir,
                                                    std::string_view relative_path);

// The bytes written to "wastage-photos/<month>/<uuid>.jpg"; answers that
// relative path. "Failed to create photo directory: " / "Failed to save photo: " + cause.
Result<std::string> store_wastage_photo(const std::filesystem::path& data_dir, std::string_view month,
                                        const std::vector<std::uint8_t>& bytes);

}  // namespace tavolyn::commands
