#pragma once
// The LAN sync routes of the primary, mounted below "/api/sync" with a body
// limit of kSyncBodyLimit (64 MiB) for these routes alone:
//
//   GET  /pull?date=D[&mode=full]  200 the full-sync bundle as JSON
//                                  400 {"error": "Date mismatch: got D, expected T"}
//                                  500 {"error": "Database lock error: " | "Export failed: " + cause}
//   POST /push  (a bundle as JSON) 200 {"success":true,"message":"Import successful","stats":{...}}
//                                  200 {"success":false,"message": the first order refused by what it
//                                      would leave ("Refused order ...: ..."),"stats": what was taken}
//                                  400 / 401 / 500 {"success":false,"message": why,"stats": all zero}
//                                  403 the same, for a bundle whose terminalId is not the one the
//                                      credential speaks for (sync::may_act_as's texts)
//                                  415, 400, 422 plain text: a body that is no bundle
//                                  The orders a push changed here go on to the terminals linked as this
//                                  terminal's entries, a slice of the import at a time
//                                  (sync/passed_on_orders.hpp).
//   GET  /backup                   200 a consistent copy of "pos.db" as application/x-sqlite3
//                                  500 plain text: the step that failed + cause
//   GET  /audit-key                200 {"seed":..,"wrapped":..}: the installation's audit key for a
//                                      terminal of it that holds none (sync/audit_key_offer.hpp)
//                                  404 {"success":false,"message":"This terminal holds no audit key"}
//   GET  /purchase-data            200 {"suppliers":[..],"stockItems":[..],"purchaseOrders":[..],
//                                       "purchaseOrderItems":[..]}: the active suppliers and stock
//                                       items, every purchase order of any date and its items
//                                  500 {"error": "Database lock error: " | "Failed to export <list>: " + cause}
//
// Every request presents the calling terminal's own credential, or (a
// terminal that joined before credentials) the installation's sync token:
// the header "authorization" must be "Bearer " + the secret, byte for byte;
// anything else is 401 before any lock or file is touched (the credential is
// looked up by its digest on a read-only connection), with an empty body (the push: "Unauthorized: invalid or missing
// sync auth token" in its reply record, which the pushing terminal reads
// whatever the status, sent on the header alone: its body is never read). T is this terminal's local calendar date
// ("%Y-%m-%d" of the services' clock), not the business date.
//
// The pull holds the server's database lock for the export and the writing
// of its JSON; the push holds it for the import, which applies the whole
// bundle in one transaction or, failing, none of it; the purchase data holds
// it for its four reads and the writing of their JSON. The backup takes no
// lock: it copies the file through connections of its own to "pos_backup_" +
// UUID + ".db" next to it, streams
// that copy in pieces and removes it when the transfer ends, also when the
// client goes away or the server stops.

#include <memory>
#include <optional>
#include <string>

#include "sync/terminal_credentials.hpp"
#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

inline constexpr std::string_view kSyncDateMismatch = "Date mismatch: got ";
inline constexpr std::string_view kSyncDateInFuture = "Sync date is in the future: got ";

// The token check, compared in constant time over the token's length.
bool verify_sync_token(const Request& req, const std::optional<std::string>& token);
// Who the request speaks for: the terminal whose own credential its header
// presents (sync/terminal_credentials.hpp), else the installation's shared
// token; none: refused. Reads the server's database (a read-only connection).
std::optional<sync::Speaker> sync_speaker(const WebServerState& state, const Request& req);

// "Date mismatch: got <date>, expected <today>" when a pull's date is not
// today's, compared as text; none when it is.
std::optional<std::string> pull_date_refusal(std::string_view date, std::string_view today);
// "Sync date is in the future: got <date>, today is <today>" when a pushed
// bundle's date sorts after today's, compared as text; none otherwise.
std::optional<std::string> push_date_refusal(std::string_view sync_date, std::string_view today);

Router sync_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
