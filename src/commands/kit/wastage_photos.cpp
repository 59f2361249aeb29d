#include "commands/kit/wastage_photos.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/random.hpp"

namespace tavolyn::commands {

namespace fs = std::filesystem;

Status check_wastage_photo_size(std::size_t bytes) {
  if (bytes <= kMaxWastagePhotoBytes) return {};
  char mb[32];
  std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return err(std::string("Photo too large (") + mb + " MB). Maximum is 10 MB.");
}

Result<fs::path> resolve_wastage_photo(const fs::path& data_dir, std::string_view relative_path) {
  if (relative_path.find("..") != std::string_view::npos || relative_path.size() < 15 ||
      !relative_path.starts_with(kWastagePhotoFolder)) {
    return err("Invalid photo path");
  }
  std::error_code ec;
  fs::path photo = fs::canonical(data_dir / fs::path(std::string(relative_path)), ec);
  if (ec) return err("Failed to read photo: " + ec.message());
  fs::path root = fs::canonical(data_dir, ec);
  if (ec) return err("Failed to resolve app data dir: " + ec.message());
  auto [r, p] = std::mismatch(root.begin(), root.end(), photo.begin(), photo.end());
  if (r != root.end()) return err("Invalid photo path");
  return photo;
}

Result<std::string> store_wastage_photo(const fs::path& data_dir, std::string_view month,
                                        const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  fs::path folder = data_dir / "wastage-photos" / std::string(month);
  fs::create_directories(folder, ec);
  if (ec) return err("Failed to create photo directory: " + ec.message());
  std::string name = new_uuid_v4() + ".jpg";
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) return err("Failed to save photo: " + std::error_code(errno, std::generic_category()).message());
  return std::string(kWastagePhotoFolder) + std::string(month) + "/" + name;
}

}  // namespace tavolyn::commands
