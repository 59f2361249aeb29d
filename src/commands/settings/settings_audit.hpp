#pragma once
// What a settings update leaves behind: one `settings_audit` row per audited
// setting whose stored value it changed, and, when a tax or charge setting
// changed, one "tax_charge_settings_changed" entry in the audit chain with a
// from/to diff of those settings.
//
// The old values are taken (read_settings_snapshot) before the UPDATE and
// compared with what the input gives. Texts and flags compare as texts ("1"
// and true are the same flag); reals compare by value, so a stored 5.0 sent
// back as 5 is no change: the settings screens send every key of their
// section, and a text comparison would log every untouched rate as changed.
//
// Everything runs on the caller's locked connection, after its UPDATE, with
// no enclosing transaction: each row and the entry are stored as they are
// written.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/settings/settings_input.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::settings {

// Column name -> the stored value as SQLite renders it as text ("5.0" for a
// whole real, "1" for a flag), NULL as the empty text.
using SettingsSnapshot = std::map<std::string, std::string, std::less<>>;

// The audited columns' values of row 1, in one statement. Never fails: any
// error gives the empty snapshot, and an empty snapshot audits nothing.
SettingsSnapshot read_settings_snapshot(db::Connection& conn);

// One audited setting that the update changes, with its texts as the row stores them.
struct SettingChange {
  std::string column;
  std::string old_text;
  std::string new_text;
};

// The changed audited settings, in the order their rows are written. Pure.
std::vector<SettingChange> changed_settings(const UpdateSettingsInput& input, const SettingsSnapshot& before);

// The details of the tax and charge entry ({"column":{"from":"..","to":".."},...},
// no spaces, in the settings' fixed order), or none when none of them changed. Pure.
std::optional<std::string> settings_change_diff(const UpdateSettingsInput& input, const SettingsSnapshot& before);

// Writes the rows and the entry for an update whose UPDATE has run. A row
// that cannot be inserted is skipped; the rows carry the terminal id
// "unknown" when this terminal has none. The only refusal:
// "Audit log failed for tax/charge settings change: " + the chain's error.
Status record_settings_change(db::Connection& conn, const commands::Services& services,
                              const commands::Actor& actor, const UpdateSettingsInput& input,
                              const SettingsSnapshot& before);

// A real as the audit writes it: the shortest text that reads back as the
// same number, never with an exponent ("5", "7.5", "0.1", "-2.5").
std::string real_text(double value);

// Local time in RFC 3339 with the offset ("+05:30", "+00:00", never "Z");
// the seconds carry 3, 6 or 9 fraction digits only as the time needs them.
std::string rfc3339_local(SystemTime t);

}  // namespace tavolyn::settings
