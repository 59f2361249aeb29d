#include "assets/caching.hpp"

#include <algorithm>

namespace tavolyn::assets {
namespace {

bool is_hash_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool has_content_hash(std::string_view path) {
  constexpr std::string_view kAssets = "/assets/";
  if (!path.starts_with(kAssets)) return false;
  std::string_view name = path.substr(kAssets.size());
  if (name.find('/') != std::string_view::npos) return false;
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot < 10) return false;
  std::string_view stem = name.substr(0, dot);
  if (stem[stem.size() - 9] != '-') return false;
  return std::all_of(stem.end() - 8, stem.end(), is_hash_char);
}

}  // namespace tavolyn::assets
