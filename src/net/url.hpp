#pragma once
// A value as a URL carries it: every byte but the unreserved ones (letters,
// digits, "-", "." , "_", "~") and those the caller names as plain is
// written "%XX" in upper-case hex, so a blank, a plus or an ampersand reads
// back as itself once the other side decodes it.

#include <string>
#include <string_view>

namespace tavolyn::net {

std::string percent_encode(std::string_view text, std::string_view also_plain = {});

}  // namespace tavolyn::net
