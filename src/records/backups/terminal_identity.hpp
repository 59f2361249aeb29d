#pragma once
// This terminal's identity and the installation's own settings, read from
// the database before a whole new file takes its place (a restored backup,
// a backup terminal's download of the primary's database) and written back
// into the new file, so that the terminal stays who it was.
//
// Each runs on the caller's locked connection; none takes a lock or opens a
// transaction.

#include <optional>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::backups {

// The values of some columns of row 1 of a table, to be written back into
// another database of the same schema.
struct SavedRow {
  std::vector<db::Value> values;
};
// This terminal's identity ("Failed to read terminal_config: " + cause, also
// when the row is missing) and the installation's settings ("Failed to read
// settings identity: " + cause), and their write-back ("Failed to restore
// terminal_config: ", "Failed to restore settings identity: " + cause).
Result<SavedRow> snapshot_terminal_config(db::Connection& conn);
// The same, but a missing row (a terminal not set up yet) is nothing rather
// than an error.
Result<std::optional<SavedRow>> find_terminal_config(db::Connection& conn);
Status restore_terminal_config(db::Connection& conn, const SavedRow& saved);
Result<SavedRow> read_settings_identity(db::Connection& conn);
// Which restaurant the new file names afterwards: the current one's, or the
// new file's own (an installation with nothing of its own becomes that
// restaurant's till).
enum class RestaurantIdentity { keep_current, take_new_files };
Status restore_settings_identity(db::Connection& conn, const SavedRow& saved,
                                 RestaurantIdentity restaurant = RestaurantIdentity::keep_current);

}  // namespace tavolyn::backups
