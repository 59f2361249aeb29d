#include "assets/asset_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace tavolyn::assets {

void AssetTable::add_file(std::string_view path, std::string_view compressed) { files_[path] = compressed; }

void AssetTable::add_global_script_hash(std::string_view hash) { global_hashes_.push_back(hash); }

void AssetTable::add_page_script_hash(std::string_view page, std::string_view hash) {
  page_hashes_[page].push_back(hash);
}

std::string_view AssetTable::keep(std::string data) { return owned_.emplace_back(std::move(data)); }

std::optional<std::string> AssetTable::get_embedded_asset(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return brotli_decode(it->second);
}

std::vector<std::string> AssetTable::page_script_hashes(std::string_view page) const {
  std::vector<std::string> out(global_hashes_.begin(), global_hashes_.end());
  if (auto it = page_hashes_.find(page); it != page_hashes_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

std::vector<std::string> AssetTable::paths() const {
  std::vector<std::string> out;
  for (const auto& [p, _] : files_) out.emplace_back(p);
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t AssetTable::stored_bytes() const {
  std::vector<const char*> seen;
  std::size_t n = 0;
  for (const auto& [_, data] : files_) {
    if (std::find(seen.begin(), seen.end(), data.data()) != seen.end()) continue;  // shared stream
    seen.push_back(data.data());
    n += data.size();
  }
  return n;
}

std::optional<std::string> brotli_decode(std::string_view compressed) {
  constexpr std::size_t kStep = 4096;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  out.reserve(compressed.size());
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  std::string chunk(kStep, '\0');
  while (true) {
    const std::size_t take = std::min(kStep, compressed.size() - offset);
    std::size_t avail_in = take;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data() + offset);
    do {
      std::size_t avail_out = chunk.size();
      auto* next_out = reinterpret_cast<std::uint8_t*>(chunk.data());
      result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.append(chunk.data(), chunk.size() - avail_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += take - avail_in;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || offset >= compressed.size()) break;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace tavolyn::assets
