/*
 * Reads and changes the rows of special_instructions, each a short label with a position, an
 * active flag and a default flag. The changes follow one path: check the input against the table,
 * write, then announce as the last step before returning, so a call that fails sends no notice.
 * Labels pass check_instruction_label before they are stored, and timestamps come from the
 * services' clock through rfc3339_local. Custom chips can be deleted, default ones only switched
 * off.
 */
#include "commands/special_instructions/special_instructions.hpp"

#include <cstdio>
#include <ctime>

#include "common/random.hpp"
#include "common/utf8.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::special_instructions {
namespace {

// Counted in code points, not bytes: 50 letters "é" take 100 bytes in UTF-8 and still pass.
constexpr std::size_t kLabelLimit = 50;

// The other terminals reload their chips on this.
void announce(const Services& services, std::string_view change, std::optional<std::string> id = std::nullopt) {
  sync::broadcast_special_instructions_changed(services.sync(), change, std::move(id));
}

std::string clash_text(std::string_view label) { return "Instruction '" + std::string(label) + "' already exists"; }
std::string not_found_text(std::string_view id) { return "Instruction '" + std::string(id) + "' not found"; }

// A failing probe counts as no clash: the label column's own unique rule still holds.
bool label_taken(db::Connection& conn, std::string_view label) {
  // Inactive chips count too, so a switched-off "No salt" still blocks "NO SALT". SQLite's
  // built-in LOWER folds ASCII letters only.
  auto row = conn.query_optional<std::string>("SELECT id FROM special_instructions WHERE LOWER(label) = LOWER(?1)",
                                              label);
  return row.ok() && row->has_value();
}

// The position after the last chip; 0 when that cannot be read.
std::int64_t last_position(db::Connection& conn) {
  // MAX over an empty table is NULL, which COALESCE turns into 0; value_or covers a failed read.
  return conn.query_one<std::int64_t>("SELECT COALESCE(MAX(sort_order), 0) FROM special_instructions").value_or(0);
}

// "<prefix>" + the database's text.
template <class T>
Result<T> with_prefix(db::DbResult<T> r, const char* prefix) {
  if (!r) return err(prefix + r.error().text());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(r).value();
  }
}

Status insert_instruction(db::Connection& conn, const SpecialInstruction& chip, const std::string& failure) {
  // is_default and is_active are fixed at 0 and 1 here, not bound from the chip, so callers must
  // build the chip with the same values for their answer to match the row.
  auto r = conn.execute(
      "INSERT INTO special_instructions (id, label, is_default, sort_order, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, 0, ?3, 1, ?4, ?5)",
      chip.id, chip.label, chip.sort_order, chip.created_at, chip.updated_at);
  if (!r) return err(failure + r.error().text());
  return {};
}

db::DbResult<std::vector<SpecialInstruction>> read_all(db::Connection& conn) {
  return conn.query_map(std::string(kInstructionSelect) + "ORDER BY sort_order",
                        models::RowReader<SpecialInstruction>{});
}

}  // namespace

models::ReadableRows<SpecialInstruction> list_active_instructions(db::Connection& conn) {
  return models::read_readable_rows<SpecialInstruction>(
      conn, std::string(kInstructionSelect) + "WHERE is_active = 1 ORDER BY sort_order ASC");
}

Result<std::vector<SpecialInstruction>> list_special_instructions(db::Connection& conn, const Services&, const Actor&,
                                                                  Listing listing) {
  if (listing == Listing::Active) {
    return conn.query_map(std::string(kInstructionSelect) + "WHERE is_active = 1 ORDER BY sort_order",
                          models::RowReader<SpecialInstruction>{});
  }
  return read_all(conn);
}

Result<std::string> check_instruction_label(std::string_view label) {
  // Trimming comes first, so "  No salt " is kept as "No salt", a label of blanks counts as empty,
  // and outer blanks do not use up the limit.
  std::string out(trim_white_space(label));
  if (out.empty()) return err("Instruction label cannot be empty");
  if (count_code_points(out) > kLabelLimit) return err(menu::too_long_text("Instruction label", kLabelLimit));
  return out;
}

Result<SpecialInstruction> add_special_instruction(db::Connection& conn, const Services& services, const Actor&,
                                                   const std::string& label) {
  // Expects a label that check_instruction_label has returned; only the clash is checked here.
  if (label_taken(conn, label)) return err(clash_text(label));
  std::string now = rfc3339_local(services.now());
  SpecialInstruction chip{.id = new_instruction_id(),
                          .label = label,
                          .is_default = false,
                          .sort_order = menu::next_position(last_position(conn)),
                          .is_active = true,
                          .created_at = now,
                          .updated_at = now};
  TRY(insert_instruction(conn, chip, "Failed to add instruction: "));
  announce(services, "added", chip.id);
  return chip;
}

Result<SpecialInstruction> update_special_instruction(db::Connection& conn, const Services& services, const Actor&,
                                                      std::string_view id,
                                                      const UpdateSpecialInstructionInput& input) {
  auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM special_instructions WHERE id = ?1", id);
  // A failed read is answered as not found, like a missing row.
  if (!found || !found->has_value()) return err(not_found_text(id));
  std::optional<std::string> label;
  if (input.label) {
    label = TRY(check_instruction_label(*input.label));
    // Leaving out the chip's own id lets it keep its label or change only the case, as from "no
    // salt" to "No Salt".
    auto other = conn.query_optional<std::string>(
        "SELECT id FROM special_instructions WHERE LOWER(label) = LOWER(?1) AND id != ?2", *label, id);
    if (other.ok() && other->has_value()) return err(clash_text(*label));
  }
  // Tests whether a value was sent, not what it is: is_active = false is a valid update by itself.
  if (!label && !input.is_active) return err("No updates provided");
  // A value not sent is bound as NULL and COALESCE keeps the column: with only is_active = false,
  // the label stays and is_active becomes 0.
  TRY(with_prefix(conn.execute("UPDATE special_instructions SET label = COALESCE(?1, label), "
                               "is_active = COALESCE(?2, is_active), updated_at = ?3 WHERE id = ?4",
                               label, input.is_active, rfc3339_local(services.now()), id),
                  "Failed to update instruction: "));
  auto chip = TRY(with_prefix(conn.query_row(std::string(kInstructionSelect) + "WHERE id = ?1",
                                              models::RowReader<SpecialInstruction>{}, id),
                               "Failed to fetch updated instruction: "));
  announce(services, "updated", std::string(id));
  return chip;
}

Status delete_special_instruction(db::Connection& conn, const Services& services, const Actor&,
                                  std::string_view id) {
  // The outer result fails when there is no row; the inner optional is a NULL flag, which is
  // unequal to 1 and so counts as not default.
  auto is_default = conn.query_one<std::optional<std::int64_t>>(
      "SELECT is_default FROM special_instructions WHERE id = ?1", id);
  if (!is_default) return err(not_found_text(id));
  if (*is_default == 1) return err("Cannot delete default instructions. Use toggle to disable.");
  TRY(with_prefix(conn.execute("DELETE FROM special_instructions WHERE id = ?1", id),
                  "Failed to delete instruction: "));
  announce(services, "deleted", std::string(id));
  return {};
}

Result<std::vector<SpecialInstruction>> reorder_special_instructions(db::Connection& conn, const Services& services,
                                                                     const Actor&,
                                                                     const std::vector<std::string>& ids) {
  std::string now = rfc3339_local(services.now());
  std::int64_t position = 0;
  // Positions start at 1, so ["b", "a"] gives b 1 and a 2. An unknown id updates no row but still
  // uses up a position, a repeated id ends with its last one, and chips left out of the list keep
  // their old sort_order.
  for (const auto& id : ids) {
    auto r = conn.execute("UPDATE special_instructions SET sort_order = ?1, updated_at = ?2 WHERE id = ?3",
                          ++position, now, id);
    if (!r) return err("Failed to reorder instruction " + id + ": " + r.error().text());
  }
  auto chips = TRY(read_all(conn));
  announce(services, "reordered");
  return chips;
}

Result<std::vector<SpecialInstruction>> reset_special_instructions(db::Connection& conn, const Services& services,
                                                                   const Actor&) {
  std::string now = rfc3339_local(services.now());
  TRY(with_prefix(conn.execute("DELETE FROM special_instructions WHERE is_default = 0"),
                  "Failed to delete custom instructions: "));
  // Only the active flag and the timestamp change; default chips keep their current label and
  // sort_order.
  TRY(with_prefix(conn.execute("UPDATE special_instructions SET is_active = 1, updated_at = ?1 WHERE is_default = 1",
                               now),
                  "Failed to restore default instructions: "));
  auto chips = TRY(read_all(conn));
  announce(services, "reset");
  return chips;
}

Result<std::int64_t> migrate_local_instructions(db::Connection& conn, const Services& services, const Actor&,
                                                const std::vector<std::string>& labels) {
  std::int64_t position = last_position(conn);
  std::string now = rfc3339_local(services.now());
  std::int64_t added = 0;
  // Labels that are invalid or taken are skipped and use no position. With a last position of 4,
  // ["No ice", " ", "no ice", "Extra hot"] inserts "No ice" from next_position(4), drops the
  // blank, finds "no ice" taken by the row just added, inserts "Extra hot" from next_position(5)
  // and answers 2. Sending the same list again adds nothing and sends no notice.
  for (const auto& raw : labels) {
    auto label = check_instruction_label(raw);
    if (!label || label_taken(conn, *label)) continue;
    SpecialInstruction chip{.id = new_instruction_id(),
                            .label = *label,
                            .is_default = false,
                            .sort_order = menu::next_position(position++),
                            .is_active = true,
                            .created_at = now,
                            .updated_at = now};
    TRY(insert_instruction(conn, chip, "Failed to migrate instruction '" + *label + "': "));
    ++added;
  }
  if (added > 0) announce(services, "migrated");
  return added;
}

// Takes the first 12 hex digits of the UUID, so "3f2a9c1e-7b04-4..." becomes "si_3f2a9c1e7b04".
// Stopping there leaves out the fixed version digit, which comes thirteenth, so all 12 are random.
std::string new_instruction_id() {
  std::string hex;
  for (char c : new_uuid_v4()) {
    if (c != '-') hex.push_back(c);
    if (hex.size() == 12) break;
  }
  return "si_" + hex;
}

std::string rfc3339_local(SystemTime t) {
  using namespace std::chrono;
  // floor rounds down even before 1970, so nanos is never negative: -0.25 s splits into -1 s and
  // 750,000,000 ns.
  auto whole = floor<seconds>(t);
  auto nanos = duration_cast<nanoseconds>(t - whole).count();
  std::time_t tt = system_clock::to_time_t(whole);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out(buf, n);
  if (nanos != 0) {
    // Uses the shortest of 3, 6 or 9 digits that loses nothing: 120,000,000 ns gives ".120" and
    // 1,500,000 ns gives ".001500". A whole second gets no fraction, so the length of the text
    // varies.
    if (nanos % 1'000'000 == 0) std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    else if (nanos % 1'000 == 0) std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1'000));
    else std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
    out += buf;
  }
  // tm_gmtoff is in seconds east of UTC. The sign is taken off before the split so that hours and
  // minutes both come out positive: -12600 s is -210 minutes and prints "-03:30". UTC prints
  // "+00:00", not "Z".
  long offset = tm.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 60, offset % 60);
  return out + buf;
}

}  // namespace tavolyn::special_instructions
