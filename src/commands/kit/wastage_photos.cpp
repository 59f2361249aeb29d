/*
 * Keeps photo evidence on disk and hands it back to the screens. store_wastage_photo takes the
 * decoded bytes, names their type, checks the day's count and answers a relative path. To show a
 * photo, that path must go through resolve_wastage_photo first, since read_wastage_photo opens
 * whatever path it is given. Saves share each day's count file, guarded by one mutex.
 */
#include "commands/kit/wastage_photos.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

#include "common/random.hpp"
#include "crypto/secrets.hpp"

namespace tavolyn::commands {

namespace fs = std::filesystem;

namespace {

std::string cause_of(int code) { return std::error_code(code, std::generic_category()).message(); }

// The size test comes first, so a file shorter than the signature is a plain mismatch and memcmp
// does not read past the end.
bool starts_with_bytes(const std::uint8_t* bytes, std::size_t size, std::size_t at, std::string_view magic) {
  return size >= at + magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
}

// Saves check and raise a day's count one at a time; this process is the
// only writer of the photo folder.
std::mutex& quota_mutex() {
  static std::mutex m;
  return m;
}

std::uintmax_t bytes_saved_on(const fs::path& usage_file) {
  std::ifstream in(usage_file);
  std::uintmax_t saved = 0;
  if (in >> saved) return saved;
  return 0;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_photo_text(std::string_view text) { return crypto::decode_base64(text); }

std::string encode_photo_text(const std::vector<std::uint8_t>& bytes) { return crypto::encode_base64(bytes); }

std::optional<PhotoType> photo_type_of(const std::uint8_t* bytes, std::size_t size) {
  if (starts_with_bytes(bytes, size, 0, "\xFF\xD8\xFF")) return PhotoType{".jpg", "image/jpeg"};
  if (starts_with_bytes(bytes, size, 0, "\x89PNG\r\n\x1A\n")) return PhotoType{".png", "image/png"};
  // A WebP file is a RIFF container: bytes 4 to 7 hold a length, so the name is looked for at byte
  // 8. RIFF alone would also let in WAV sound.
  if (starts_with_bytes(bytes, size, 0, "RIFF") && starts_with_bytes(bytes, size, 8, "WEBP")) {
    return PhotoType{".webp", "image/webp"};
  }
  return std::nullopt;
}

Status check_wastage_photo_size(std::size_t bytes) {
  if (bytes <= kMaxWastagePhotoBytes) return {};
  char mb[32];
  std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return err(std::string("Photo too large (") + mb + " MB). Maximum is 10 MB.");
}

Result<fs::path> resolve_wastage_photo(const fs::path& data_dir, std::string_view relative_path) {
  // The prefix alone is 15 bytes long. A ".." is refused anywhere in the text, even inside a file
  // name, before the disk is touched.
  if (relative_path.find("..") != std::string_view::npos || relative_path.size() < 15 ||
      !relative_path.starts_with(kWastagePhotoFolder)) {
    return err("Invalid photo path");
  }
  std::error_code ec;
  fs::path photo = fs::canonical(data_dir / fs::path(std::string(relative_path)), ec);
  if (ec) return err("Failed to read photo: " + ec.message());
  fs::path root = fs::canonical(data_dir, ec);
  if (ec) return err("Failed to resolve app data dir: " + ec.message());
  // The paths are compared component by component, not as text: with the root /srv/data, a link
  // leading to /srv/data-old/a.jpg stops at data-old and is refused, though the strings share a
  // prefix.
  auto [r, p] = std::mismatch(root.begin(), root.end(), photo.begin(), photo.end());
  if (r != root.end()) return err("Invalid photo path");
  return photo;
}

Result<std::string> store_wastage_photo(const fs::path& data_dir, std::string_view month, std::string_view day,
                                        const std::vector<std::uint8_t>& bytes) {
  auto type = photo_type_of(bytes.data(), bytes.size());
  if (!type) return err("Photo must be a JPEG, PNG or WebP image");
  std::error_code ec;
  fs::path folder = data_dir / "wastage-photos" / std::string(month);
  fs::create_directories(folder, ec);
  if (ec) return err("Failed to create photo directory: " + ec.message());

  // Held from reading the count until the new one is written; otherwise two saves could both see
  // the same count and together pass the quota.
  std::lock_guard lock(quota_mutex());
  const fs::path usage_file = folder / (".usage-" + std::string(day));
  const std::uintmax_t saved = bytes_saved_on(usage_file);
  // With 195 MB saved, a photo of 5 MB still fits and one byte more is refused.
  if (saved + bytes.size() > kWastagePhotoDayQuota) {
    return err("Daily photo limit reached (" + std::to_string(kWastagePhotoDayQuota / (1024 * 1024)) +
               " MB per day). Try again tomorrow.");
  }
  std::string name = new_uuid_v4() + std::string(type->extension);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing here flushes the buffer, so a full disk shows up as a failed stream in the next test
  // and does not pass unnoticed in the destructor.
  if (out) out.close();
  if (!out) return err("Failed to save photo: " + cause_of(errno));
  // A count that cannot be written leaves the photo saved: the quota guards
  // the disk, it is no reason to lose evidence already on it.
  std::ofstream(usage_file, std::ios::trunc) << saved + bytes.size();
  return std::string(kWastagePhotoFolder) + std::string(month) + "/" + name;
}

Result<std::string> read_wastage_photo(const fs::path& photo) {
  std::error_code ec;
  if (fs::is_directory(photo, ec)) return err("Failed to read photo: " + cause_of(EISDIR));
  const std::uintmax_t size = fs::file_size(photo, ec);
  if (ec) return err("Failed to read photo: " + ec.message());
  if (size > kMaxWastagePhotoBytes) return err("Failed to read photo: " + cause_of(EFBIG));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(photo, std::ios::binary);
  if (!in) return err("Failed to read photo: " + cause_of(errno));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file cut short since its size was taken would leave zero bytes at the end of the buffer.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    return err("Failed to read photo: the file changed while it was read");
  }
  auto type = photo_type_of(bytes.data(), bytes.size());
  if (!type) return err("Failed to read photo: not a JPEG, PNG or WebP image");
  const std::string prefix = "data:" + std::string(type->mime) + ";base64,";
  std::string url;
  // Base64 makes 4 characters of every 3 bytes begun: 10 bytes give (10 + 2) / 3 * 4 = 16.
  url.reserve(prefix.size() + (bytes.size() + 2) / 3 * 4);
  url += prefix;
  url += crypto::encode_base64(bytes);
  return url;
}

}  // namespace tavolyn::commands
