#pragma once
// Each terminal's own credential, by which the primary knows who speaks on
// its LAN sync routes and its sync link.
//
// Issued at joining (setup/bootstrap_answer.hpp): the primary draws a secret
// of 32 random bytes for the terminal id it hands out and keeps only the
// SHA-256 digest of its 64 hex digits in `terminal_credentials` (terminal id,
// issued_at, retired_at), so that a copy of "pos.db" or a backup lets nobody
// in. The secret goes only to the joining terminal, which keeps it where the
// installation's sync token was kept (setup/sync_token_file.hpp: encrypted,
// in a file only the owner reads, a copy in its database) and presents it
// where the token went ("authorization: Bearer ...", the link's
// ClientConnect). A credential speaks for its own terminal alone. Joining
// again retires every earlier credential of that id and issues a new one;
// the owner may retire a terminal's credentials from the primary.
//
// Terminals that joined before hold only the installation's shared token.
// It still opens the link as a terminal that holds no credential here, live
// or retired, that traded with this primary before credentials came (its
// join is recorded, or its sales are held here), and never as the primary
// nor as an id the primary never saw: a terminal that joins again stops
// being reachable through it, and retiring an id that never had a
// credential closes the shared token to it all the same. The routes that
// hand out the primary's data (the pull, the backup with every user's
// hashes, the purchase data) name no terminal: the token opens them only
// while such a terminal is left (shared_token_terminals), and once every
// one holds a credential of its own, or the owner retired the token, it
// opens nothing.
//
// Every function runs on the caller's connection, under its lock or inside
// its transaction, and takes no lock itself. Times are the caller's text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"

namespace tavolyn::sync {

// Who a presented secret speaks for.
struct Speaker {
  // The terminal that the credential names; none: the installation's shared token.
  std::optional<std::string> terminal_id;

  bool shared() const { return !terminal_id; }
};

// A new credential for `terminal_id`, every earlier one of it retired, in
// one transaction of its own unless the caller's is open. Returns the
// secret, which is stored nowhere here. Errors: "Failed to issue a terminal
// credential: " + cause.
Result<std::string> issue_terminal_credential(db::Connection& conn, std::string_view terminal_id,
                                              std::string_view now);

// Retires every live credential of `terminal_id`; where it has none at all,
// records a retired one, so that the shared token no longer acts as it
// either. The number of credentials retired (0 for the record alone).
// Errors: "Failed to retire the terminal's credential: " + cause.
Result<int> retire_terminal_credentials(db::Connection& conn, std::string_view terminal_id, std::string_view now);

// The terminal whose live credential `presented` is; none for anything else
// (a failed read included).
std::optional<std::string> credential_terminal(db::Connection& conn, std::string_view presented);

// `presented` as a terminal's credential, else as the installation's shared
// token (compared in constant time); none: refused.
std::optional<Speaker> identify_speaker(db::Connection& conn, std::string_view presented,
                                        const std::optional<std::string>& shared_token);

// Whether `speaker` may act as `terminal_id`; the error says why not:
//   "This terminal's credential is <T>'s: it cannot act as <id>"
//   "<id> has a credential of its own: the installation's sync token no
//    longer acts as it"
//   "The installation's sync token never acts as the primary <id>"
//   "<id> never joined this primary: the installation's sync token acts
//    only for a terminal that did"
// A failed read refuses ("Failed to read terminal credentials: " + cause).
Status may_act_as(db::Connection& conn, const Speaker& speaker, std::string_view terminal_id);

// What a request presenting the shared token is told once it opens nothing.
inline constexpr std::string_view kSharedTokenRetired =
    "The installation's sync token opens nothing here any more: every terminal of this primary syncs with a "
    "credential of its own. Join this terminal again with the manager PIN (Terminal Configuration, Join the "
    "Primary Again)";

// The terminals the installation's shared token still acts as (may_act_as
// lets it): each that traded here before credentials came and holds no
// credential here, live or retired, by id. Errors: the database's text.
Result<std::vector<std::string>> shared_token_terminals(db::Connection& conn);
// Whether the shared token opens the routes that name no terminal: while
// shared_token_terminals has one. Refused with kSharedTokenRetired; a
// failed read refuses ("Failed to read terminal credentials: " + cause).
Status shared_token_opens(db::Connection& conn);
// Retires the shared token: each terminal it still acts as gets a retired
// mark (retire_terminal_credentials), in one transaction of its own unless
// the caller's is open. The terminals it acted as. Errors: "Failed to
// retire the terminal's credential: " + cause.
Result<std::vector<std::string>> retire_shared_token(db::Connection& conn, std::string_view now);

// One line of the owner's list: the latest credential of each terminal.
struct TerminalCredential {
  std::string terminal_id;
  // None for a terminal that never held one: the shared token retired for it.
  std::optional<std::string> issued_at;
  std::optional<std::string> retired_at;  // none: live
};
template <class = void>
constexpr auto json_record(std::type_identity<TerminalCredential>) {
  using C = TerminalCredential;
  return json::record<C>("TerminalCredential", json::field("terminalId", &C::terminal_id).column("terminal_id"),
                         json::field("issuedAt", &C::issued_at).column("issued_at"),
                         json::field("retiredAt", &C::retired_at).column("retired_at"));
}
// Every terminal that has (had) one, by id. Errors: the database's text.
Result<std::vector<TerminalCredential>> list_terminal_credentials(db::Connection& conn);

// The two checks on a Database of their own, for the sync server's thread:
// each on a read-only connection of its pool, taken for the check alone.
class CredentialCheck {
 public:
  explicit CredentialCheck(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}
  std::optional<Speaker> identify(std::string_view presented, const std::optional<std::string>& shared_token) const;
  Status may_act_as(const Speaker& speaker, std::string_view terminal_id) const;

 private:
  std::shared_ptr<db::Database> db_;
};

}  // namespace tavolyn::sync
