#pragma once
// How an answer travels compressed: which of the codings the server makes a
// client accepts (its Accept-Encoding), and the two encoders. The local web
// server and the browser host both answer browsers, and read the header
// alike. Every function is pure and thread-safe.

#include <string>
#include <string_view>

namespace tavolyn::assets {

// Whether `coding` ("br", "gzip") is among the codings of an Accept-Encoding
// value with a weight above zero ("gzip;q=0" refuses it; a bare "*" takes
// any coding not named).
bool accepts_coding(std::string_view accept_encoding, std::string_view coding);

enum class ContentCoding { identity, gzip, brotli };
// Brotli where the client takes it, else gzip, else none.
ContentCoding preferred_coding(std::string_view accept_encoding);
// "br", "gzip", or "" for identity: the Content-Encoding value.
std::string_view coding_name(ContentCoding coding);

// Brotli with a window of 2^`window_bits` bytes; `quality` 0 to 11 (the
// build uses the best, a server compressing on demand a quicker one). Empty
// when the encoder fails.
std::string brotli_encode(std::string_view data, int quality = 11, int window_bits = 22);
// The gzip form (RFC 1952) at `level` 1 to 9; empty when the encoder fails.
std::string gzip_encode(std::string_view data, int level = 6);

}  // namespace tavolyn::assets
