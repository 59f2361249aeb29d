/*
 * Counts, exports and deletes rows whose created_at sorts below a cutoff date, and records the
 * archives in archive_logs. The operations on the database check the owner's role first, and those
 * given a cutoff check its form next. The financial archive runs in one transaction: the gathered
 * rows become ExportTable values, export_document turns them into text, the text is written and
 * compared with the file, and only then come the deletions, the queue cleaning, the log rows and
 * the commit. The operational archive deletes directly, with no file. Nothing is kept here between
 * calls.
 */
#include "commands/data_retention/retention.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/data_retention/archive_rows.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/save_dialog_paths.hpp"
#include "common/time.hpp"
#include "crypto/secrets.hpp"
#include "db/terminal.hpp"
#include "json/write.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::data_retention {

using commands::Actor;
using commands::Services;

namespace {

// Each name must be a table with a created_at column, since preview_archive puts it straight into
// its SQL.
constexpr std::array<const char*, 10> kPreviewTables = {
    "orders", "order_items", "payments", "kots", "kot_items", "kot_status_changes", "kot_cancellations",
    "payment_refunds", "credit_notes", "sync_queue"};
// The starting tables of the financial archive. Each gets a log row even when none of its rows
// went, and payment_refunds must stay in the list because the command answers that table's log
// row.
constexpr std::array<const char*, 5> kFinancialTables = {"orders", "order_items", "payments", "credit_notes",
                                                         "payment_refunds"};
// Cleaned first and without looking for an id column; archive_financial_data adds the other tables
// of the run behind them.
constexpr std::array<const char*, 3> kQueueOwners = {"payments", "orders", "order_items"};
// The order matters at the end: archive_operational_data answers the log row of the last table
// here, so a table added after table_operations_audit would change the answer.
constexpr std::array<const char*, 6> kOperationalTables = {"kot_status_changes", "kot_cancellations", "sync_queue",
                                                           "settings_audit", "menu_item_audit",
                                                           "table_operations_audit"};

// Ends in a space because read_log and get_archive_logs append their WHERE or ORDER BY directly.
constexpr const char* kLogColumns =
    "SELECT id, archive_type, table_name, records_affected, date_cutoff, file_path, performed_by, "
    "performed_by_name, terminal_id, created_at FROM archive_logs ";

auto logger() { return log::get("tavolyn_lib::commands::data_retention"); }

// Writes one database value as JSON, choosing the form by the type the value holds. The last
// branch takes what the four before it leave, the BLOB bytes, so a new alternative in db::Value
// would land there too.
void write_cell(std::string& out, const db::Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, db::Null>) {
          json::write_null(out);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          json::write_int(out, x);
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no way to write an infinity or a NaN, so these become null.
          if (std::isfinite(x)) json::write_double(out, x); else json::write_null(out);
        } else if constexpr (std::is_same_v<T, std::string>) {
          json::write_string(out, x);
        } else {
          json::write_string(out, crypto::encode_base64(x));
        }
      },
      v);
}


// Writes one log row under a fresh id and hands that id back through `id`, replacing what the
// caller had there. It runs inside the caller's transaction, so the log row and the deletion it
// tells of stand or fall together.
Status insert_log(db::Connection& conn, const char* type, const char* table, std::int64_t count,
                  const std::string& cutoff, const std::optional<std::string>& file_path, const Actor& actor,
                  const std::string& terminal_id, std::string& id) {
  id = new_uuid_v4();
  auto inserted = conn.execute(
      "INSERT INTO archive_logs (id, archive_type, table_name, records_affected, date_cutoff, file_path, "
      "performed_by, performed_by_name, terminal_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      id, std::string(type), std::string(table), count, cutoff, file_path, actor.user_id, actor.username,
      terminal_id);
  if (!inserted) return err("Failed to insert archive log: " + inserted.error().text());
  return {};
}

// Both archives call this after their commit. An error from here therefore does not mean that the
// archive was undone: the deletions and the log rows already stand.
Result<models::ArchiveLog> read_log(db::Connection& conn, const std::string& id) {
  auto row = conn.query_row(std::string(kLogColumns) + "WHERE id = ?1", models::RowReader<models::ArchiveLog>{}, id);
  if (!row) return err("Failed to read archive log: " + row.error().text());
  return std::move(row).value();
}

// Whether `inner` is `folder` itself or lies below it, component by component.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& inner) {
  // The folder holds `inner` when the comparison uses up all of the folder's components. For
  // /data/backup, the path /data/backup/old.json passes, while /data/backup2/old.json stops at
  // backup against backup2 and fails, which a plain text prefix would have let through.
  auto [f, i] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  return f == folder.end();
}

// A host without save dialogs (the browser host, which downloads instead)
// writes only inside a folder the owner set in the settings: the backup folder
// or the automatic export folder; never through "..", a link out of them or
// into the application's data folder.
Status check_configured_folder(db::Connection& conn, const Services& services, const std::string& path) {
  const std::string refusal = "Failed to write export file: ";
  auto folders = models::read_settings<models::ExportFolderSettings>(conn);
  std::vector<std::filesystem::path> allowed;
  std::error_code ec;
  // Settings that cannot be read leave the list empty, so they end in the same refusal as settings
  // with no folder.
  if (folders) {
    for (const auto& folder : {folders->backup_folder_path, folders->auto_export_path}) {
      // A relative folder would depend on the process's working directory, so it is passed over
      // like one not set.
      if (!folder || folder->empty() || !std::filesystem::path(*folder).is_absolute()) continue;
      auto real = std::filesystem::weakly_canonical(*folder, ec);
      if (!ec) allowed.push_back(real);
    }
  }
  if (allowed.empty()) return err(refusal + "set a backup folder or an export folder in the settings first");
  std::filesystem::path target(path);
  // Looked for in the path as given, because resolving it below folds every \"..\" away.
  bool climbs = std::any_of(target.begin(), target.end(), [](const auto& part) { return part == ".."; });
  std::error_code unresolved;
  // Resolves links in the part of the path that exists and accepts a last part that does not, as
  // the export file is usually yet to be made. The allowed folders went through the same call, so
  // the two compare like with like.
  auto real = std::filesystem::weakly_canonical(target, unresolved);
  std::error_code no_data_dir;
  // When the data folder cannot be resolved, the call gives an empty path. An empty path has no
  // components to mismatch, so inside() answers true and the export is refused.
  bool in_data = services.data_dir != nullptr && !services.data_dir->empty() &&
                 inside(std::filesystem::weakly_canonical(*services.data_dir, no_data_dir), real);
  // The folder itself is no file to write, hence the second condition.
  bool allowed_place =
      std::any_of(allowed.begin(), allowed.end(), [&](const auto& f) { return inside(f, real) && f != real; });
  if (!target.is_absolute() || climbs || unresolved || in_data || !allowed_place) {
    return err(refusal + "the file must be inside the backup folder or the export folder set in the settings");
  }
  return {};
}

// Checks that the path may be written before opening it, since opening with \"wb\" already empties
// a file that is there. A failure later on leaves the partial file in place.
Status write_export_file(db::Connection& conn, const Services& services, const std::string& path,
                         const std::string& text) {
  // The page names the path. With save dialogs, only a file that the owner
  // chose in one just now may be written; without, only one inside the
  // folders the owner set up. Never any path the page sends.
  if (services.save_paths != nullptr) {
    if (!services.save_paths->was_chosen(path)) {
      return err(std::string("Failed to write export file: choose the file in the save dialog"));
    }
  } else {
    TRY(check_configured_folder(conn, services, path));
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return err("Failed to write export file: " + std::system_category().message(errno));
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int write_errno = errno;
  // The close comes first in the expression so that it runs even after a short write. Its result
  // counts as well: buffered bytes may reach the disk only here, and a full disk may show only
  // now.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) return err("Failed to write export file: " + std::system_category().message(write_errno ? write_errno : errno));
  return {};
}

// What was written is read again before anything is deleted: a file cut
// short (a full disk, a device that went away) must not be all that is left.
Status check_reads_back(const std::string& path, const std::string& text) {
  // Binary, as in the writing, so that no line break is translated and the comparison is byte for
  // byte. A file that cannot be opened sets the fail bit without the end-of-file bit, which the
  // next check catches.
  std::ifstream in(path, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return err(std::string("Failed to write export file: it cannot be read back"));
  if (written != text) return err(std::string("Failed to write export file: it does not read back as written"));
  return {};
}

// The first ten characters of the local time, such as 2025-06-15. The local date counts because
// around midnight it can differ from the UTC date by a day, and the six-year limit would move with
// it.
std::string local_today(const Services& services) { return format_local(services.now()).substr(0, 10); }

}  // namespace

// Checks run from form to meaning: the length first, so that the fixed positions exist, then the
// digits, so that num reads only numbers, then the calendar. 2023-02-29 passes the first two and
// fails the last. The fixed width with leading zeros is also what lets the archives compare dates
// as text.
bool is_cutoff_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  // Reads n digits from a position: for 2024-11-05, num(5, 2) goes from 0 to 1 to 11.
  auto num = [&](std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  using namespace std::chrono;
  return year_month_day{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                        day{static_cast<unsigned>(num(8, 2))}}.ok();
}

// Takes six from the year and keeps month and day. From 2025-06-15 comes 2019-06-15.
Result<std::string> six_years_before(std::string_view today) {
  if (!is_cutoff_date(today)) return err(std::string("Failed to calculate date 6 years ago"));
  using namespace std::chrono;
  const int y = std::stoi(std::string(today.substr(0, 4))) - 6;
  const unsigned m = static_cast<unsigned>(std::stoi(std::string(today.substr(5, 2))));
  const unsigned d = static_cast<unsigned>(std::stoi(std::string(today.substr(8, 2))));
  // Today's year may be as low as 0000, which would give a negative year that YYYY-MM-DD cannot
  // write.
  if (y < 0) return err(std::string("Failed to calculate date 6 years ago"));
  year_month_day target{year{y}, month{m}, day{d}};
  // Only 29 February can fail here, as the other days exist in every year: 2024-02-29 gives
  // 2018-02-29, which does not exist, and so becomes 2018-02-28.
  if (!target.ok()) target = year_month_day{year_month_day_last{year{y}, month_day_last{month{m}}}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(target.year()) % 10000,
                static_cast<unsigned>(target.month()) % 100, static_cast<unsigned>(target.day()) % 100);
  return std::string(text);
}

// Takes the tables by value because it sorts them. Rows and columns keep the order they come in,
// so the column order promised in the header is up to whoever fills ExportRow. Separators go
// before each item but the first, which leaves no trailing comma, and an empty list closes on the
// same line, as [] or {}.
std::string export_document(std::vector<ExportTable> tables) {
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string out = "{";
  for (std::size_t t = 0; t < tables.size(); ++t) {
    out += t == 0 ? "\n  " : ",\n  ";
    json::write_string(out, tables[t].name);
    out += ": [";
    const auto& rows = tables[t].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      out += r == 0 ? "\n    {" : ",\n    {";
      const auto& cols = rows[r].columns;
      for (std::size_t c = 0; c < cols.size(); ++c) {
        out += c == 0 ? "\n      " : ",\n      ";
        json::write_string(out, cols[c].first);
        out += ": ";
        write_cell(out, cols[c].second);
      }
      out += cols.empty() ? "}" : "\n    }";
    }
    out += rows.empty() ? "]" : "\n  ]";
  }
  out += tables.empty() ? "}" : "\n}";
  return out;
}

Status check_owner(const Actor& actor) {
  if (actor.role != "owner") return err(std::string(kOwnerOnly));
  return {};
}

namespace {
// The role comes first, so another user learns nothing about the date, and a malformed cutoff
// never reaches a query.
Status check_owner_and_cutoff(const Actor& actor, std::string_view cutoff) {
  TRY(check_owner(actor));
  if (!is_cutoff_date(cutoff)) return err(std::string(kBadCutoff));
  return {};
}
}  // namespace

Result<models::ArchivePreview> preview_archive(db::Connection& conn, const Services&, const Actor& actor,
                                               const std::string& cutoff_date) {
  TRY(check_owner_and_cutoff(actor, cutoff_date));
  models::ArchivePreview preview;
  preview.cutoff_date = cutoff_date;
  // Counts by each row's own date. The financial archive also takes younger rows that hang on old
  // ones, so its log can show more than this preview. The six-year limit is not applied here
  // either.
  for (const char* table : kPreviewTables) {
    auto n = conn.query_one<std::int32_t>("SELECT COUNT(*) FROM " + std::string(table) + " WHERE created_at < ?1",
                                          cutoff_date);
    if (!n) return err("Error counting " + std::string(table) + ": " + n.error().text());
    preview.tables.push_back({table, *n});
    preview.total_records += *n;
  }
  return preview;
}

Result<models::ArchiveLog> archive_financial_data(db::Connection& conn, const Services& services,
                                                  const Actor& actor, const std::string& cutoff_date,
                                                  const std::string& export_path) {
  TRY(check_owner_and_cutoff(actor, cutoff_date));
  const std::string limit = TRY(six_years_before(local_today(services)));
  // Text comparison is enough, since both dates have the same fixed form. With a limit of
  // 2019-06-15, that day itself is accepted and 2019-06-16 is refused.
  if (cutoff_date > limit) {
    return err(
        "Financial data must be retained for at least 6 years (GST requirement). Cutoff date must be on or before " +
        limit);
  }
  const std::string terminal_id = db::read_terminal_id(conn).value_or("");

  // One transaction from the first read to the last deletion: the file holds
  // exactly the rows that go, and a failure anywhere leaves them all.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  const std::vector<std::string> roots(kFinancialTables.begin(), kFinancialTables.end());
  const auto archived = TRY(gather_archived_rows(conn, roots, cutoff_date));
  // Returns before any file is touched, and the transaction ends without a commit.
  if (archived.empty()) return err(std::string("No financial records found before the cutoff date"));

  // The five tables always, then every other table that rows of them took along.
  std::vector<std::string> names = roots;
  for (const auto& t : archived) {
    if (std::find(names.begin(), names.end(), t.name) == names.end()) names.push_back(t.name);
  }
  std::vector<ExportTable> tables;
  // Runs parallel to `names`, one count per table. It must be filled now, because `tables` is
  // moved into export_document below while the log rows are written near the end.
  std::vector<std::int64_t> counts;
  for (const auto& name : names) {
    tables.push_back(TRY(read_archived_rows(conn, name)));
    counts.push_back(static_cast<std::int64_t>(tables.back().rows.size()));
  }
  auto detached = TRY(read_detached_references(conn));
  // Joins the file but neither `names` nor `counts`, so the cleared keys get no log row.
  if (!detached.rows.empty()) tables.push_back(std::move(detached));
  const std::string document = export_document(std::move(tables));
  // The file has to be complete and compared before the first deletion. Past that point it is the
  // only copy of these rows that this run leaves on the terminal.
  TRY(write_export_file(conn, services, export_path, document));
  TRY(check_reads_back(export_path, document));

  // The archive is this terminal's own housekeeping: the other terminals keep
  // their copies, and are told nothing of what goes here (the change log
  // would otherwise send each archived order's lines and tax rows as removed).
  const db::ReceivedWrites local_only(conn);
  TRY(delete_archived_rows(conn, archived));
  std::vector<std::string> queue_owners(kQueueOwners.begin(), kQueueOwners.end());
  for (const auto& name : names) {
    // The cleaning below selects `id` from the table, so a table without that column is left out.
    auto has_id = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM pragma_table_info(?1, 'main') WHERE name = 'id'",
                                               name);
    if (has_id && *has_id > 0 && std::find(queue_owners.begin(), queue_owners.end(), name) == queue_owners.end()) {
      queue_owners.push_back(name);
    }
  }
  // Has to follow the deletion, since an entry counts as orphaned when its record is no longer in
  // the table. That also clears entries whose record went missing before this run.
  for (const auto& table : queue_owners) {
    auto cleaned = conn.execute("DELETE FROM sync_queue WHERE table_name = ?1 AND record_id NOT IN (SELECT id FROM " +
                                    table + ")",
                                table);
    if (!cleaned) {
      return err("Failed to clean up orphaned sync_queue for " + table + ": " + cleaned.error().text());
    }
    if (*cleaned > 0) logger()->info("Cleaned up {} orphaned sync_queue entries for table '{}'", *cleaned, table);
  }
  TRY(forget_archived_rows(conn));
  std::string refunds_log, id;
  for (std::size_t i = 0; i < names.size(); ++i) {
    TRY(insert_log(conn, "financial", names[i].c_str(), counts[i], cutoff_date, export_path, actor, terminal_id, id));
    // The five starting tables are always in `names`, so this id is set by the time of the commit.
    if (names[i] == "payment_refunds") refunds_log = id;
  }
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to commit archive transaction: " + committed.error().text());
  }
  return read_log(conn, refunds_log);
}

Result<models::ArchiveLog> archive_operational_data(db::Connection& conn, const Services&, const Actor& actor,
                                                    const std::string& cutoff_date) {
  TRY(check_owner_and_cutoff(actor, cutoff_date));
  const std::string terminal_id = db::read_terminal_id(conn).value_or("");
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  std::vector<std::int64_t> counts;
  std::int64_t total = 0;
  for (const char* table : kOperationalTables) {
    // The cutoff day itself stays: a text such as 2024-04-01 09:00:00 is longer than the cutoff
    // 2024-04-01 and sorts above it, while 2024-03-31 23:59:59 sorts below and goes.
    auto deleted = conn.execute("DELETE FROM " + std::string(table) + " WHERE created_at < ?1", cutoff_date);
    if (!deleted) return err("Failed to delete from " + std::string(table) + ": " + deleted.error().text());
    counts.push_back(*deleted);
    total += *deleted;
  }
  // With nothing deleted, the transaction is closed and the run ends without log rows.
  if (total == 0) {
    if (auto committed = tx->commit(); !committed) {
      return err("Failed to commit transaction: " + committed.error().text());
    }
    return err(std::string("No operational records found before the cutoff date"));
  }
  std::string last_id;
  // Once one table lost a row, all six get a log row, those with a count of 0 included. Each pass
  // overwrites last_id, which leaves the last table's id for the answer.
  for (std::size_t i = 0; i < kOperationalTables.size(); ++i) {
    TRY(insert_log(conn, "operational", kOperationalTables[i], counts[i], cutoff_date, std::nullopt, actor,
                   terminal_id, last_id));
  }
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to commit archive transaction: " + committed.error().text());
  }
  return read_log(conn, last_id);
}

Result<std::vector<models::ArchiveLog>> get_archive_logs(db::Connection& conn, const Services&, const Actor& actor) {
  TRY(check_owner(actor));
  auto rows = conn.query_map(std::string(kLogColumns) + "ORDER BY created_at DESC",
                             models::RowReader<models::ArchiveLog>{});
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

}  // namespace tavolyn::data_retention
