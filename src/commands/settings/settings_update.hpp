#pragma once
// update_settings: the caller sends only the settings it changes; the update
// decides from the fields present which permissions the caller needs,
// validates the values, writes every present field with one UPDATE of row 1
// and audits the change (settings_audit.hpp).
//
// Permission classes, tested in this order for each class with a field
// present: billing ("settings:edit_billing"), restaurant profile
// ("settings:edit_restaurant"), printers ("settings:edit_printer"), kitchen
// displays ("settings:edit_kds"), security ("settings:edit_security"); the
// other fields need a live session. The UPI address and its QR switch and
// the tax identification and region are billing settings: the UPI address
// is printed on every bill as the payment QR code.
//
// Checks, the first failure ending the update with nothing written: the tax
// regime, tax-inclusive pricing against the regime, the VAT pair, then each
// field in the update's field order (the six wastage thresholds as one group,
// the backup folder's write test right after the folder's own field).
//
// The backup folder's write test touches the file system, which may be a
// slow or dead network share, so it never runs under the database lock: the
// update comes in three steps (commands/kit/run.hpp, run_staged). The first
// step checks everything under the lock and names the folder to test; the
// second tests it without the lock; the last checks everything again under
// the lock, with the test's outcome, and writes.

#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/settings/settings_input.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::settings {

enum class SettingsClass : std::uint8_t { Billing, Restaurant, Printer, Kds, Security, Session };

// The permission a class needs; empty for Session.
std::string_view class_permission(SettingsClass c);
// The class of the field that writes `column`; Session for a column the update does not write.
SettingsClass class_of(std::string_view column);

// One update on its way through the three steps.
struct SettingsUpdate {
  UpdateSettingsInput input{};
  // The backup folder whose write test the checks wait for, and its outcome.
  std::optional<std::string> folder_to_test{};
  std::optional<std::string> tested_folder{};
  Status folder_outcome{};
};

// Under the lock: permissions and every check up to the backup folder's
// test. Refusals: the permission texts, the checks' texts.
Result<SettingsUpdate> begin_settings_update(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor& actor, const UpdateSettingsInput& input);
// Without the lock: the backup folder's write test, when one is due.
void test_settings_backup_folder(SettingsUpdate& update);
// Under the lock again: the checks once more, then the UPDATE, the audit and
// the record read afresh. Refusals as begin's, the backup folder's text, the
// UPDATE's database text, the audit's text, "Failed to get settings: " + cause.
// The last two come after the change is stored.
Result<models::Settings> finish_settings_update(db::Connection& conn, const commands::Services& services,
                                                const commands::Actor& actor, SettingsUpdate&& update);

}  // namespace tavolyn::settings
