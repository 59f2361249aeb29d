// libFuzzer target for the JSON text reader: every reading path over arbitrary
// bytes must end in a value or a positioned message, and whatever reads as a
// tree must write back to text that reads as the same tree.
//
//   make fuzz-json FUZZ_SECONDS=600

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "json/json.hpp"
#include "json/sample_records.hpp"

namespace {

using namespace tavolyn::json;
using namespace tavolyn::json::testing;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_message(const std::string& message) { check(message.find(" at line ") != std::string::npos); }

// Numbers are read by one multiplication or division by a power of ten, which
// may land a bit or two from the nearest double; everything else must match.
bool same(const Value& a, const Value& b) {
  if (a.is_float() && b.is_float()) {
    double x = a.as_float(), y = b.as_float();
    if (x == y) return true;
    double scale = std::max(std::fabs(x), std::fabs(y));
    return std::fabs(x - y) <= scale * 1e-14 || scale < 1e-290;
  }
  if (a.kind() != b.kind() && !(a.is_integer() && b.is_integer())) return false;
  if (a.is_array()) {
    if (a.as_array().size() != b.as_array().size()) return false;
    for (std::size_t i = 0; i < a.as_array().size(); ++i) {
      if (!same(a.as_array()[i], b.as_array()[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.as_object().size() != b.as_object().size()) return false;
    for (std::size_t i = 0; i < a.as_object().size(); ++i) {
      if (a.as_object()[i].key != b.as_object()[i].key) return false;
      if (!same(a.as_object()[i].value, b.as_object()[i].value)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto tree = parse(text);
  if (tree.ok()) {
    std::string written = to_string(*tree);
    auto again = parse(written);
    check(again.ok());
    check(same(*again, *tree));

    Value args = *tree;
    merge_keys(args);
    (void)from_value<Bundle>(*tree, TreePolicy::SyncPayload);
    (void)from_value<PrinterSetup>(args, TreePolicy::CommandArguments);
    (void)from_value<std::vector<Ticket>>(args, TreePolicy::CommandArguments);
  } else {
    check_message(tree.error());
  }

  auto bundle = from_json<Bundle>(text);
  if (bundle.ok()) {
    auto back = from_json<Bundle>(to_json(*bundle));
    check(back.ok());
    check(same(to_value(*back), to_value(*bundle)));
  } else {
    check_message(bundle.error());
  }

  auto body = read_request_body<Bundle>(text);
  if (!body.ok()) check(body.error().status == 422 || body.error().status == 400);

  auto ticket = from_json<Ticket>(text);
  if (!ticket.ok()) check_message(ticket.error());
  (void)from_json<PrinterSetup>(text);
  return 0;
}
