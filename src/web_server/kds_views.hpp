#pragma once
// How the kitchen display API hands out a KOT and its lines: JSON objects
// built straight from query rows, their keys written in ascending byte
// order. The list form has 24 keys; the single form, which the write routes
// answer, leaves out "servedAt" and "captainId" (22 keys). A line has 10.
//
// A KOT row whose required column (id, order id, number, station, status,
// printed, version, created time) is NULL or of another kind cannot be read;
// the order and delivery-platform columns come from LEFT JOINs and read as
// null when their rows are missing. A line's allergens are its stored JSON
// list of texts, or an empty list for anything else.
//
// Every function runs on a connection the caller holds locked; none locks,
// opens a transaction or logs.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "json/value.hpp"

namespace tavolyn::web {

// The list column set (23 columns) and the join it reads, for the routes'
// own WHERE and ORDER BY.
extern const char* const kKdsKotListSelect;

// The list form with an empty "items"; a read error for an unreadable row.
db::DbResult<json::Value> kds_kot_list_entry_from_row(const db::Row& row);
// The single form with its lines; nothing when the KOT is missing or unreadable.
std::optional<json::Value> fetch_kds_kot_view(db::Connection& conn, std::string_view kot_id);
// The KOT's lines by creation time; unreadable lines are left out.
json::Array fetch_kds_kot_items(db::Connection& conn, std::string_view kot_id);
// One line by its id; nothing when it is missing or unreadable.
std::optional<json::Value> fetch_kds_kot_item(db::Connection& conn, std::string_view item_id);

// Fills every entry's "items" (an object's own, or its "kot"'s).
void fill_kds_kot_items(db::Connection& conn, json::Array& kots, bool wrapped);

}  // namespace tavolyn::web
