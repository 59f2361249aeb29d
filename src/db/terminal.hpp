#pragma once
// This terminal's identity (the one-row `terminal_config`), the checks that
// many commands make on it, and the credit-note counter. Every function runs on
// the connection of the calling command, under its lock; none takes a lock.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

enum class TerminalRole { Primary, Backup, Client };

// "primary", "backup", "client".
const char* terminal_role_text(TerminalRole role);
// Case-insensitive; anything else gives "Invalid terminal role: " + text.
Result<TerminalRole> parse_terminal_role(std::string_view text);

struct TerminalConfig {
  std::string terminal_id;
  std::string terminal_name;
  TerminalRole role = TerminalRole::Client;
  std::optional<std::string> primary_address;
  std::optional<std::string> backup_address;
  std::uint16_t websocket_port = 8765;
  std::uint16_t rest_port = 8766;
  std::optional<SystemTime> created_at;
  std::optional<SystemTime> updated_at;
};

// The identity that stands until the set-up writes the row: "UNCONFIGURED", client.
TerminalConfig placeholder_terminal_config();

// Reads row 1; never fails: a missing or unreadable row gives the placeholder.
TerminalConfig load_terminal_config(Connection& conn);

inline constexpr const char* kDefaultTerminalId = "T1";

std::optional<std::string> read_terminal_id(Connection& conn);
std::string get_terminal_id_or_default(Connection& conn);
// Fails with "This feature is only available on the Primary terminal" unless
// the role is exactly "primary".
Status require_primary_terminal(Connection& conn);
// On a client, `primary` is the terminal its link to the primary names (its
// first word on every link): noted as `primary_terminal_id`, as a catch-up
// notes it, so that what the primary decides (whose ticket keeps a line,
// whose Z ends the day) is read alike before any catch-up. Nothing on the
// primary or where it is noted already.
DbResult<int> note_primary_terminal(Connection& conn, std::string_view primary);

struct CreditNoteNumber {
  std::string id;      // a new UUID for the credit note
  std::string number;  // "CN-000042" on T1 (or with no terminal id), "CN-T2-000042" on T2
};
// The next number of this terminal's series: the counter row
// "credit_note_number" on T1, "credit_note_number_" + T on any other
// terminal T (made when missing); in a life after a restore that could not
// carry its numbering, the life's series ("CN-A000001", its counter's id
// ending "-A": number_series.hpp series_mark). Never a number `credit_notes` already
// holds: the next is also above the highest stored number of the series,
// so a counter that lags behind (or a number that came in by sync) is
// skipped. Error: "Failed to update CN counter: " + cause, or
// kTakingBackText while numbering_waits says so (number_series.hpp).
Result<CreditNoteNumber> next_credit_note_number(Connection& conn);

}  // namespace tavolyn::db
