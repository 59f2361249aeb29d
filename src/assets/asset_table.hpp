#pragma once
// The front end's built files, carried inside the program compressed with
// Brotli, and the script hashes that complete the pages' content security
// policy. Filled once at start from the program's constant data (or, in
// tests, from a folder); read-only afterwards, so any thread may look files
// up without a lock. Every lookup decodes afresh into its own buffer.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavolyn::assets {

class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;
  AssetTable(AssetTable&&) = default;
  AssetTable& operator=(AssetTable&&) = default;

  // The views must outlive the table; keep() gives such a view for data
  // made at run time.
  void add_file(std::string_view path, std::string_view compressed);
  void add_global_script_hash(std::string_view hash);
  void add_page_script_hash(std::string_view page, std::string_view hash);
  std::string_view keep(std::string data);

  // The decoded bytes of the file at exactly `path` ("/index.html"), or
  // nothing when it is absent or its stream does not decode.
  std::optional<std::string> get_embedded_asset(std::string_view path) const;

  // Every JavaScript file's hash, then the page's own inline scripts' hashes.
  std::vector<std::string> page_script_hashes(std::string_view page) const;

  bool contains(std::string_view path) const { return files_.contains(path); }
  std::vector<std::string> paths() const;  // sorted
  std::size_t stored_bytes() const;

 private:
  std::unordered_map<std::string_view, std::string_view> files_;
  std::vector<std::string_view> global_hashes_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> page_hashes_;
  std::deque<std::string> owned_;
};

// The table of the front end this program was built with (a placeholder page
// when the front end had not been built).
const AssetTable& embedded_frontend();

// Brotli decoding of one stored stream, fed 4,096 bytes at a time.
std::optional<std::string> brotli_decode(std::string_view compressed);

}  // namespace tavolyn::assets
