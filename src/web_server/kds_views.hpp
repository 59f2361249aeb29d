#pragma once
// How the kitchen display API hands out a KOT and its lines: JSON objects
// written from the KOT family's display rows (kots/handheld_reads.hpp), their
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
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/kots/kds_projections.hpp"
#include "models/kots/kot.hpp"

namespace tavolyn::web {

enum class KdsKotForm { list, single };

// Appends the KOT in its form, with `lines`, as JSON text.
void write_kds_kot(std::string& out, const models::KdsKotRow& kot, KdsKotForm form,
                   const std::vector<models::KotItem>& lines);
// The lines of each KOT, in the KOTs' order, all read together (kot_store.hpp's
// fetch_kots_items), whatever the list's length; none for any of them when
// they cannot be read at all.
std::vector<std::vector<models::KotItem>> kds_kot_lines(db::Connection& conn,
                                                        const std::vector<models::KdsKotRow>& kots);
// Every KOT of `kots` in the list form with its lines: a JSON array's text.
std::string kds_kot_list_text(db::Connection& conn, const std::vector<models::KdsKotRow>& kots);
// The single form with its lines; nothing when the KOT is missing or unreadable.
std::optional<std::string> fetch_kds_kot_view(db::Connection& conn, std::string_view kot_id);
// One line by its id; nothing when it is missing or unreadable.
std::optional<std::string> fetch_kds_kot_item(db::Connection& conn, std::string_view item_id);

}  // namespace tavolyn::web
