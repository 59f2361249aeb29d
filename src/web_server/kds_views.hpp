#pragma once
// How the kitchen display API hands out a KOT and its lines: JSON objects
// built from the KOT family's display rows (kots/handheld_reads.hpp), their
// keys written in ascending byte order. The list form has 24 keys; the
// single form, which the write routes answer, leaves out "servedAt" and
// "captainId" (22 keys). A NULL priority reads "normal" and the printed flag
// is true only at 1.
//
// A line is read by the same reader as the till's (kot_store.hpp), so that a
// cook sees all the till shows of it: 12 keys, among them "addonNames" (the
// order line's add-ons, [] when none) and "cancelledQty" beside the stored
// "quantity". A NULL line status reads "pending"; "allergens" is the stored
// JSON list of texts, or [] for anything else. A line row that cannot be
// read is left out, never the ticket.
//
// Every function that reads runs on a connection the caller holds (locked,
// or one of the read pool's); none locks, opens a transaction or logs.

#include <optional>
#include <string_view>

#include "db/sqlite.hpp"
#include "json/value.hpp"
#include "models/kots/kds_projections.hpp"

namespace tavolyn::web {

// The list form with an empty "items".
json::Value kds_kot_list_entry(const models::KdsKotRow& kot);
// The single form with its lines; nothing when the KOT is missing or unreadable.
std::optional<json::Value> fetch_kds_kot_view(db::Connection& conn, std::string_view kot_id);
// One line by its id; nothing when it is missing or unreadable.
std::optional<json::Value> fetch_kds_kot_item(db::Connection& conn, std::string_view item_id);

// Fills every entry's "items" (an object's own, or its "kot"'s).
void fill_kds_kot_items(db::Connection& conn, json::Array& kots, bool wrapped);

}  // namespace tavolyn::web
