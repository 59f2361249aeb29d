#pragma once
// How long a browser may keep one of the front end's files, shared by both
// servers that hand the files out (the browser host and the local web
// server); each maps the kind to its own Cache-Control text.

#include <string_view>

namespace tavolyn::assets {

enum class Caching {
  never,        // the page: it names the current scripts and carries the policy
  for_good,     // a file whose name carries its content hash ("/assets/app-1a2B3c4D.js")
  revalidate,   // anything else: kept, but asked for again with its ETag
};

// True for "/assets/<stem>-<8 hash characters>.<ext>", the names the front
// end's build gives the files whose content never changes under that name.
bool has_content_hash(std::string_view path);

}  // namespace tavolyn::assets
