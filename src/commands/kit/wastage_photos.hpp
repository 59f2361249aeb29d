#pragma once
// Where wastage evidence photos live under the data folder, and the one rule
// that decides whether a stored photo path may be opened or deleted. Food
// and bar wastage both store these paths; a path from a record or from the
// screen is outside input, so nothing leaves the data folder through it.
//
// Only images are stored: a JPEG, PNG or WebP file known by its first bytes,
// kept under the extension of that type, never a file the screen merely
// called a photo. At most kWastagePhotoDayQuota bytes are saved on one day
// of the local clock (the month folder keeps each day's count in a file
// ".usage-YYYY-MM-DD"), so one session cannot fill the disk with evidence.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/codec.hpp"
#include "json/type_info.hpp"

namespace tavolyn::commands {

inline constexpr std::string_view kWastagePhotoFolder = "wastage-photos/";
inline constexpr std::size_t kMaxWastagePhotoBytes = 10 * 1024 * 1024;
// A day's photos: twenty of the largest, a thousand of the screens' usual
// 1024-pixel JPEGs.
inline constexpr std::uintmax_t kWastagePhotoDayQuota = 200ull * 1024 * 1024;

// A photo's bytes as the screens send them: standard Base64 text, decoded in
// one pass into one buffer of the photo's size.
struct PhotoBytes {
  std::vector<std::uint8_t> bytes;
};
// The bytes of standard Base64 text (with "=" padding); the cause on failure.
Result<std::vector<std::uint8_t>> decode_photo_text(std::string_view text);
std::string encode_photo_text(const std::vector<std::uint8_t>& bytes);

struct PhotoType {
  std::string_view extension;  // ".jpg", ".png", ".webp"
  std::string_view mime;       // "image/jpeg", "image/png", "image/webp"
};
// The type the first bytes name; none for anything else.
std::optional<PhotoType> photo_type_of(const std::uint8_t* bytes, std::size_t size);

// "Photo too large (12.0 MB). Maximum is 10 MB." above the limit.
Status check_wastage_photo_size(std::size_t bytes);

// The canonical file a relative photo path names, inside the canonical data
// folder. Refusals: "Invalid photo path" (a "..", shorter than 15 bytes, not
// under "wastage-photos/", or resolving outside the folder, links followed),
// "Failed to read photo: " + cause (also for a folder),
// "Failed to resolve app data dir: " + cause.
Result<std::filesystem::path> resolve_wastage_photo(const std::filesystem::path& data_dir,
                                                    std::string_view relative_path);

// The bytes written to "wastage-photos/<month>/<uuid><extension of their
// type>"; answers that relative path. `day` ("YYYY-MM-DD", local) is the day
// whose quota the photo counts against. Refusals, before anything is written:
//   "Photo must be a JPEG, PNG or WebP image"
//   "Daily photo limit reached (200 MB per day). Try again tomorrow."
// then "Failed to create photo directory: " / "Failed to save photo: " + cause.
Result<std::string> store_wastage_photo(const std::filesystem::path& data_dir, std::string_view month,
                                        std::string_view day, const std::vector<std::uint8_t>& bytes);

// The stored photo as a data URL of its type; "Failed to read photo: " + cause.
Result<std::string> read_wastage_photo(const std::filesystem::path& photo);

}  // namespace tavolyn::commands

namespace tavolyn::json {

template <>
struct Describe<commands::PhotoBytes> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::String}; }
};

template <>
struct Codec<commands::PhotoBytes> {
  static std::string expected() { return "the photo's bytes as Base64 text"; }
  static void write(std::string& out, const commands::PhotoBytes& v) {
    write_string(out, commands::encode_photo_text(v.bytes));
  }
  static Value to_value(const commands::PhotoBytes& v) { return Value(commands::encode_photo_text(v.bytes)); }
  static bool read_tree(TreeReader& t, const Value& v, commands::PhotoBytes& out) {
    if (!v.is_string()) return t.fail_invalid_type(v, expected());
    auto decoded = commands::decode_photo_text(v.as_string());
    if (!decoded) return t.fail("invalid value: " + decoded.error() + ", expected " + expected());
    out.bytes = std::move(decoded).value();
    return true;
  }
  static bool read_text(TextReader& r, commands::PhotoBytes& out) {
    if (r.peek_nonws() != '"') return r.fail_invalid_type(expected());
    std::string text;
    if (!r.read_string(text)) return false;
    auto decoded = commands::decode_photo_text(text);
    if (!decoded) return r.fail_consumed(ErrorCategory::Data, "invalid value: " + decoded.error() + ", expected " + expected());
    out.bytes = std::move(decoded).value();
    return true;
  }
};

}  // namespace tavolyn::json
