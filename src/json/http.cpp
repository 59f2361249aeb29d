/*
 * Refused request bodies are sorted here by status: the media type is judged from the header text
 * alone, a failed read by the error its reader still holds.
 */
#include <cctype>

#include "json/json.hpp"

namespace tavolyn::json {

BodyRejection missing_json_content_type() {
  return BodyRejection{415, {}, "Expected request with `Content-Type: application/json`"};
}

bool is_json_content_type(std::string_view content_type) {
  std::string_view essence = content_type.substr(0, content_type.find(';'));
  while (!essence.empty() && std::isspace(static_cast<unsigned char>(essence.back()))) essence.remove_suffix(1);
  while (!essence.empty() && std::isspace(static_cast<unsigned char>(essence.front()))) essence.remove_prefix(1);
  std::string lower;
  for (char c : essence) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::string_view m = lower;
  if (!m.starts_with("application/")) return false;
  std::string_view sub = m.substr(12);
  // The size test refuses a bare "application/+json", whose subtype is just the five-character
  // suffix; "Application/LD+JSON; charset=utf-8" passes as "ld+json".
  return sub == "json" || (sub.size() > 5 && sub.ends_with("+json"));
}

BodyRejection reject_body(const TextReader& r) {
  const ReadError& e = r.error();
  std::string message = e.location();
  // With an empty location no separator is added, so the message starts with the reader's own
  // text.
  if (!message.empty()) message += ": ";
  message += r.message();
  if (e.category == ErrorCategory::Data) {
    return BodyRejection{422, message, "Failed to deserialize the JSON body into the target type: " + message};
  }
  return BodyRejection{400, message, "Failed to parse the request body as JSON: " + message};
}

}  // namespace tavolyn::json
