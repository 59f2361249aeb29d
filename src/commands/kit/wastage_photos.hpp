#pragma once
// Where a stored wastage photo lies. Photos are kept under the data folder's
// "wastage-photos/" and named by the relative path the photo service gave;
// a path of any other form (absolute, or climbing out with "..") names no
// stored photo, so that a record can never point a read or a removal at
// another file.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tavolyn::commands {

inline std::optional<std::filesystem::path> stored_wastage_photo(const std::filesystem::path& data_dir,
                                                                 std::string_view relative) {
  if (!relative.starts_with("wastage-photos/") || relative.find("..") != std::string_view::npos) return std::nullopt;
  return data_dir / std::filesystem::path(relative);
}

}  // namespace tavolyn::commands
