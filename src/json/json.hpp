#pragma once
// Tavolyn's JSON: one value type, a compact writer, a one-pass text reader
// with fixed failure texts, and records declared once.
//
// Declaring a record (beside the struct, in the struct's namespace):
//
//   struct KotItem {
//     std::string id;
//     std::int32_t quantity = 0;
//     std::optional<std::string> notes;              // "or null": optional
//     std::int32_t cancelled_qty = 0;
//     std::optional<std::vector<std::string>> allergens;
//     std::string source;
//   };
//
//   template <class = void>
//   constexpr auto json_record(std::type_identity<KotItem>) {
//     using namespace tavolyn::json;
//     return record<KotItem>("KotItem",                // messages say "struct KotItem"
//         field("id", &KotItem::id).column("id"),      // required: a plain member
//         field("quantity", &KotItem::quantity).column("quantity"),
//         field("notes", &KotItem::notes).column("notes"),
//         field("cancelledQty", &KotItem::cancelled_qty).defaults_to(0).column("cancelled_qty"),
//         field("allergens", &KotItem::allergens).skip_if_absent(),  // key left out when absent
//         field("source", &KotItem::source).defaults_to("pos"));
//   }
//
// Fields are listed in position order: writers emit keys in this order and
// the array form lists values in it. That is all: then
//
//   std::string s = json::to_json(item);                 // {"id":"k1",...}
//   json::write_json(out, item);                         // append to a buffer
//   json::Value tree = json::to_value(item);             // keys sorted
//   auto r = json::from_json<KotItem>(text);             // Result<KotItem>, whole text
//   auto b = json::read_request_body<KotItem>(body);     // 422/400 answer on failure
//   auto p = json::from_value<KotItem>(tree, json::TreePolicy::SyncPayload);
//   auto rows = conn.query_map(sql, models::RowReader<KotItem>{});  // models/row.hpp, by column names
//
// In a header the declaration is a template (`template <class = void>`), so
// that a unit builds the field types of only the records it reads or writes:
// a plain function has its return type, and with it every field's type, made
// wherever its header is included, which was most of the time a unit took to
// compile the headers of the order projections.
//
// A command's arguments: the object holds each key once (the last wins) and
// is visited in key order, so sort and merge it before reading:
//
//   auto args = TRY(json::parse(text));
//   json::merge_keys(args);
//   auto input = json::from_value<CreateOrderInput>(*args.find("input"),
//                                                   json::TreePolicy::CommandArguments);
//
// Enumerations read from and written as text:
//
//   enum class PaperWidth { Width58mm, Width80mm };
//   constexpr auto json_enum(std::type_identity<PaperWidth>) {
//     using namespace tavolyn::json;
//     return enumeration<PaperWidth>("PaperWidth", variant(PaperWidth::Width58mm, "width58mm"),
//                                    variant(PaperWidth::Width80mm, "width80mm"));
//   }
//
// Value kinds of members: std::string, bool, double, signed and unsigned
// integers of 8 to 64 bits, std::optional<T>, std::vector<T>,
// std::map<std::string, T> (a JSON object keyed by text), json::Value
// (any JSON), declared records and enumerations. Other types get a
// Codec<T> specialisation (json/codec.hpp).
//
// Thread safety: all functions work only on their arguments.

#include <ostream>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/codec.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace tavolyn::json {

// Appends the compact form of `v` to `out`.
template <class T>
void write_json(std::string& out, const T& v) {
  Codec<T>::write(out, v);
}

template <class T>
std::string to_json(const T& v) {
  std::string out;
  Codec<T>::write(out, v);
  return out;
}

// The byte-sink writer: the same bytes as to_json().
template <class T>
void write_json(std::ostream& os, const T& v) {
  std::string out = to_json(v);
  os.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The tree of `v`: objects with their keys in ascending byte order at every
// level, numbers that are not finite as null.
template <class T>
Value to_value(const T& v) {
  return Codec<T>::to_value(v);
}

// Reads `T` from a whole text; only white space may follow its value.
// Failure: the message with " at line L column C".
template <class T>
Result<T> from_json(std::string_view text) {
  TextReader r(text);
  T out{};
  if (!Codec<T>::read_text(r, out) || !r.finish()) return err(r.message());
  return out;
}

// Reads `T` from a tree by the policy's rules. Failure: the reason text alone
// (no position, no location).
template <class T>
Result<T> from_value(const Value& v, TreePolicy policy) {
  TreeReader t(policy);
  T out{};
  if (!Codec<T>::read_tree(t, v, out)) return err(std::move(t.error()));
  return out;
}

// ---- HTTP request bodies ----

// What the local HTTP server answers for a body it cannot take.
struct BodyRejection {
  int status = 0;       // 422, 400 or 415
  std::string message;  // the reader's message, location first ("orders[3]: missing field `id` at line 1 column 9")
  std::string text;     // the response text
};

// The answer to a request that does not declare a JSON content type (415).
BodyRejection missing_json_content_type();

// True for application/json and application/<anything>+json, parameters allowed.
bool is_json_content_type(std::string_view content_type);

// Turns a failed reading of a body into its answer: 422 for a record rule,
// 400 for JSON that is not well formed.
BodyRejection reject_body(const TextReader& r);

// Reads `T` from a request body: stops at the end of its value (whatever
// follows is not read), and on failure names where in the body it lies.
template <class T>
Result<T, BodyRejection> read_request_body(std::string_view body) {
  TextReader r(body);
  T out{};
  if (!Codec<T>::read_text(r, out)) return err(reject_body(r));
  return out;
}

}  // namespace tavolyn::json
