#include "db/terminal.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/log.hpp"
#include "db/number_series.hpp"
#include "common/random.hpp"

namespace tavolyn::db {

const char* terminal_role_text(TerminalRole role) {
  switch (role) {
    case TerminalRole::Primary: return "primary";
    case TerminalRole::Backup: return "backup";
    case TerminalRole::Client: return "client";
  }
  return "client";
}

Result<TerminalRole> parse_terminal_role(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "primary") return TerminalRole::Primary;
  if (lower == "backup") return TerminalRole::Backup;
  if (lower == "client") return TerminalRole::Client;
  return err("Invalid terminal role: " + std::string(text));
}

TerminalConfig placeholder_terminal_config() {
  TerminalConfig c;
  c.terminal_id = "UNCONFIGURED";
  c.terminal_name = "Main Terminal";
  c.role = TerminalRole::Client;
  c.websocket_port = 8765;
  c.rest_port = 8766;
  c.created_at = std::chrono::system_clock::now();
  c.updated_at = std::chrono::system_clock::now();
  return c;
}

TerminalConfig load_terminal_config(Connection& conn) {
  auto row = conn.query_row(
      "SELECT terminal_id, terminal_name, role, primary_address, backup_address, websocket_port, rest_port "
      "FROM terminal_config WHERE id = 1",
      [](const Row& r) -> DbResult<TerminalConfig> {
        TerminalConfig c;
        c.terminal_id = TRY(r.get<std::string>(0));
        c.terminal_name = TRY(r.get<std::optional<std::string>>(1)).value_or("Main Terminal");
        std::string role = TRY(r.get<std::string>(2));
        c.primary_address = TRY(r.get<std::optional<std::string>>(3));
        c.backup_address = TRY(r.get<std::optional<std::string>>(4));
        c.websocket_port = static_cast<std::uint16_t>(TRY(r.get<std::int64_t>(5)));
        c.rest_port = static_cast<std::uint16_t>(TRY(r.get<std::int64_t>(6)));
        // An unreadable role means a row written by an older or foreign tool on a
        // configured terminal; the row's existence already marks a set-up terminal.
        auto parsed = parse_terminal_role(role);
        c.role = parsed.ok() ? *parsed : TerminalRole::Primary;
        return c;
      });
  if (!row) {
    log::get("tavolyn_lib")->info("No terminal config yet (setup pending), using placeholder config");
    return placeholder_terminal_config();
  }
  return std::move(row).value();
}

std::optional<std::string> read_terminal_id(Connection& conn) {
  auto id = conn.query_one<std::string>("SELECT terminal_id FROM terminal_config WHERE id = 1");
  if (!id) return std::nullopt;
  return std::move(id).value();
}

std::string get_terminal_id_or_default(Connection& conn) {
  return read_terminal_id(conn).value_or(kDefaultTerminalId);
}

Status require_primary_terminal(Connection& conn) {
  auto role = conn.query_one<std::string>("SELECT role FROM terminal_config LIMIT 1");
  if (role.ok() && *role == "primary") return {};
  return err("This feature is only available on the Primary terminal");
}

DbResult<int> note_primary_terminal(Connection& conn, std::string_view primary) {
  return conn.execute(
      "UPDATE terminal_config SET primary_terminal_id = ?1 WHERE id = 1 AND role <> 'primary' "
      "AND primary_terminal_id IS NOT ?1",
      primary);
}

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One above the highest number of the series `prefix` + digits stored in
// `credit_notes`. The range over the prefix reads the unique index; the
// digits test drops another series that shares the prefix ("CN-T2-…" for "CN-").
constexpr const char* kCreditNoteFloor =
    "SELECT COALESCE(MAX(CAST(substr(credit_note_number, length(?1) + 1) AS INTEGER)), 0) + 1 FROM credit_notes "
    "WHERE credit_note_number > ?1 AND credit_note_number < ?2 "
    "AND substr(credit_note_number, length(?1) + 1) NOT GLOB '*[^0-9]*'";

// A life's mark is a few letters: three reach 18,278 lives.
constexpr std::size_t kMarkLettersMost = 3;

// A series' count: its digits, after the marks of a life (series_mark) or not.
bool count_of_a_life(std::string_view text) {
  std::size_t letters = 0;
  while (letters < text.size() && text[letters] >= 'A' && text[letters] <= 'Z') ++letters;
  return letters <= kMarkLettersMost && all_digits(text.substr(letters));
}

}  // namespace

Result<CreditNoteNumber> next_credit_note_number(Connection& conn) {
  // T1 keeps the series it always had; every other terminal runs a series of
  // its own, so that the numbers stay unique when the terminals' files meet.
  const std::string terminal = get_terminal_id_or_default(conn);
  if (auto waits = numbering_waits(conn, terminal, std::chrono::system_clock::now())) return err(std::move(*waits));
  const bool own_series = terminal != kDefaultTerminalId;
  const std::string mark = series_mark(conn, terminal);
  const std::string counter =
      (own_series ? "credit_note_number_" + terminal : std::string("credit_note_number")) + (mark.empty() ? "" : "-" + mark);
  const std::string prefix = (own_series ? "CN-" + terminal + "-" : std::string("CN-")) + mark;
  std::string past_prefix = prefix;
  past_prefix.back() = static_cast<char>(past_prefix.back() + 1);
  auto current = conn.query_one<std::int64_t>("SELECT current_value FROM counters WHERE id = ?1", counter);
  auto floor = conn.query_one<std::int64_t>(kCreditNoteFloor, prefix, past_prefix);
  if (!floor) return err("Failed to update CN counter: " + floor.error().text());
  const std::int64_t next = std::max<std::int64_t>((current.ok() ? *current : 0) + 1, *floor);
  auto updated = conn.execute("UPDATE counters SET current_value = ?1 WHERE id = ?2", next, counter);
  if (!updated) return err("Failed to update CN counter: " + updated.error().text());
  if (*updated == 0) {
    // Without its row the counter would hand out the first number for ever;
    // create it so the numbers keep running.
    auto inserted = conn.execute("INSERT INTO counters (id, prefix, current_value, reset_daily) VALUES (?1, ?2, ?3, 0)",
                                 counter, (own_series ? "CN-" + terminal : std::string("CN")) + mark, next);
    if (!inserted) return err("Failed to update CN counter: " + inserted.error().text());
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(next));
  return CreditNoteNumber{new_uuid_v4(), prefix + digits};
}

std::string life_letters(std::uint64_t life) {
  std::string out;
  while (life > 0) {
    --life;
    out.insert(out.begin(), static_cast<char>('A' + life % 26));
    life /= 26;
  }
  return out;
}

std::optional<std::string> numbered_series_terminal(std::string_view number, std::string_view prefix) {
  if (!number.starts_with(prefix)) return std::nullopt;
  number.remove_prefix(prefix.size());
  const auto dash = number.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || !count_of_a_life(number.substr(dash + 1))) return std::nullopt;
  return std::string(number.substr(0, dash));
}

bool take_back_waited(std::int64_t noted_at, SystemTime now, std::chrono::seconds wait) {
  const std::int64_t at = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return noted_at > at || at - noted_at >= wait.count();
}

std::optional<std::string> numbering_waits(Connection& conn, std::string_view terminal, SystemTime now) {
  auto noted = conn.query_optional<std::int64_t>("SELECT noted_at FROM change_epochs WHERE origin = ?1", terminal);
  if (!noted || !*noted || take_back_waited(**noted, now)) return std::nullopt;
  auto role = conn.query_one<std::string>("SELECT role FROM terminal_config WHERE id = 1");
  if (!role) return std::nullopt;
  // A client's row goes once its own orders are back.
  if (*role == "client") return std::string(kTakingBackText);
  if (*role != "primary") return std::nullopt;
  auto waits = conn.query_one<std::int64_t>(
      "SELECT EXISTS (SELECT 1 FROM change_gaps g WHERE g.origin = ?1) OR "
      "EXISTS (SELECT 1 FROM terminal_heartbeats h WHERE h.terminal_id IS NOT NULL AND h.terminal_id <> ?1 AND "
      "NOT EXISTS (SELECT 1 FROM change_epoch_reports r WHERE r.terminal_id = h.terminal_id))",
      terminal);
  if (!waits || *waits == 0) return std::nullopt;
  return std::string(kTakingBackText);
}

std::string series_mark(Connection& conn, std::string_view terminal) {
  auto from = conn.query_optional<std::int64_t>("SELECT from_seq FROM change_epochs WHERE origin = ?1", terminal);
  if (!from || !*from || **from <= 0) return {};
  return life_letters(static_cast<std::uint64_t>(**from) / kChangeEpochSize);
}

std::int32_t token_floor_of(std::string_view mark) {
  std::int64_t life = 0;
  for (char c : mark) life = life * 26 + (c - 'A' + 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(life, 1'000'000) * 1000);
}

std::optional<std::string> credit_note_series_terminal(std::string_view number) {
  constexpr std::string_view kPrefix = "CN-";
  if (number.starts_with(kPrefix) && number.substr(kPrefix.size()).find('-') == std::string_view::npos &&
      count_of_a_life(number.substr(kPrefix.size()))) {
    return std::string(kDefaultTerminalId);
  }
  return numbered_series_terminal(number, kPrefix);
}

}  // namespace tavolyn::db
