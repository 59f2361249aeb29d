#pragma once
// The build step that turns the front end's output folder into the program's
// asset table: every file compressed with Brotli (identical files share one
// stream), the hash of every JavaScript file, and per HTML page the hashes of
// its inline scripts. Runs at build time (embed_frontend) and in tests.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"
#include "assets/content_coding.hpp"
#include "common/result.hpp"

namespace tavolyn::shell {

struct BuiltAssets {
  std::vector<std::string> streams;                     // compressed streams
  std::vector<std::pair<std::string, std::size_t>> files;  // path -> stream index, sorted by path
  std::vector<std::string> global_script_hashes;        // path order
  std::vector<std::pair<std::string, std::vector<std::string>>> page_script_hashes;
};

// Reads every file below `dir`. A missing folder is an error.
Result<BuiltAssets> build_assets_from_folder(const std::filesystem::path& dir);
// From files given as (path, bytes); paths begin with "/".
BuiltAssets build_assets(std::vector<std::pair<std::string, std::string>> files);
// The page shown when the program was built before its front end.
BuiltAssets build_placeholder_assets();

// A table that owns its data.
assets::AssetTable to_table(const BuiltAssets& built);

// C++ source that defines assets::embedded_frontend() over constant arrays.
std::string write_embedded_source(const BuiltAssets& built);

// "'sha256-<base64>'" of the bytes.
std::string script_hash(std::string_view bytes);
// CR LF and lone CR become LF, as an HTML parser reads the page.
std::string normalize_newlines(std::string_view text);
// The text of every script element without a src attribute, in document order.
std::vector<std::string> inline_scripts(std::string_view html);

using assets::brotli_encode;

}  // namespace tavolyn::shell
