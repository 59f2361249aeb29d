#include "commands/backups/restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "commands/audit/audit_chain.hpp"
#include "commands/auth/manager_pin.hpp"
#include "commands/backups/backup_files.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "crypto/secrets.hpp"
#include "keys/keys.hpp"
#include "commands/kit/run.hpp"
#include "common/log.hpp"
#include "db/audit_origins.hpp"
#include "db/init.hpp"
#include "db/own_schema.hpp"
#include "db/replace.hpp"
#include "db/terminal.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "models/row.hpp"
#include "sync/entry_seal.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_manager.hpp"

namespace tavolyn::backups {
namespace fs = std::filesystem;
using namespace commands;

namespace {

auto logger() { return log::get("tavolyn_lib::commands::backups"); }

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Empties the offline queue. While sync runs, through the queue itself: its
// writer may be storing a batch this very moment (a second connection's delete
// could land before it), and its file need not lie beside the database (the
// start-up's fallback queue). Otherwise the file beside the database, when there is one.
void clear_offline_queue(const commands::Services& services, const fs::path& db_path) {
  const bool live = services.sync_slot != nullptr && services.sync_slot->with_manager([](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    manager->offline_queue().clear();  // what was handed over is stored first, then all of it goes
    return true;
  });
  if (live) {
    logger()->info("Cleared offline queue after database restore");
    return;
  }
  const fs::path queue = db_path.parent_path() / "queue.db";
  std::error_code ec;
  if (!fs::exists(queue, ec)) return;
  auto conn = db::Connection::open(queue);
  if (!conn) return;
  (void)conn->set_busy_timeout(5000);
  if (auto r = conn->execute("DELETE FROM offline_queue"); !r) {
    logger()->warn("Failed to clear offline queue after database restore: {}", r.error().text());
    return;
  }
  logger()->info("Cleared offline queue after database restore");
}

// Writes all `size` bytes; the system's text of the first failure, or nothing.
std::string write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t written = 0; written < size;) {
    ssize_t w = ::write(fd, bytes + written, size - written);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return std::strerror(errno);
    written += static_cast<std::size_t>(w);
  }
  return {};
}

// Copies the backup named `name` of the folder to `to` without following a
// link: only a regular file that lies in the folder itself is read, opened
// so that a link put there in its place cannot redirect the open. `to` is
// written afresh, never through a link either.
Status copy_backup_without_links(const fs::path& from, const fs::path& to, const std::string& name) {
  const std::string not_regular = "Backup file is not a regular file in the backup folder: " + name;
  std::error_code ec;
  auto kind = fs::symlink_status(from, ec);  // lstat: a link is seen as a link
  if (ec || kind.type() == fs::file_type::not_found) return err("Backup file not found: " + name);
  if (kind.type() != fs::file_type::regular) return err(not_regular);

  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    return errno == ELOOP ? err(not_regular) : err("Failed to copy backup file: " + std::string(std::strerror(errno)));
  }
  struct stat opened {};
  if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(in);
    return err(not_regular);
  }
  fs::remove(to, ec);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    std::string cause = std::strerror(errno);
    ::close(in);
    return err("Failed to copy backup file: " + cause);
  }
  std::string failure;
  std::vector<char> buffer(1 << 16);
  while (failure.empty()) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
      break;
    }
    failure = write_all(out, buffer.data(), static_cast<std::size_t>(n));
  }
  if (failure.empty() && ::fsync(out) != 0) failure = std::strerror(errno);
  ::close(in);
  if (::close(out) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    fs::remove(to, ec);
    return err("Failed to copy backup file: " + failure);
  }
  return {};
}

// The backup's sync token, when it reads under this data key, is this
// terminal's again: the terminals that joined with it are taken back after
// the restart without joining again. A backup without one (taken before
// backups carried it), or with one under another data key (another
// machine's), leaves this terminal its own, of which the restored file then
// gets a copy for the backups to come.
void bring_back_sync_token(const Services& services, db::Database& database) {
  if (services.keys == nullptr || services.data_dir == nullptr) return;
  const crypto::KeyCustody& keys = *services.keys;
  const auto current = setup::read_sync_token_file(keys, *services.data_dir);
  auto conn = database.lock();
  if (!conn) {
    logger()->warn("Failed to read the backup's sync token: {}", conn.error());
    return;
  }
  auto carried = setup::read_sync_token_copy(keys, **conn);
  if (carried.token) {
    if (carried.token == current) return;
    if (auto stored = setup::store_sync_token(keys, *services.data_dir, *carried.token); !stored) {
      logger()->warn("Failed to bring back the backup's sync token: {}", stored.error());
      return;
    }
    logger()->info("Sync token brought back from the backup: the terminals that joined with it are taken back");
    if (services.sync_slot != nullptr) {
      services.sync_slot->with_manager([&](sync::SyncManager* manager) {
        if (manager != nullptr) manager->set_sync_auth_token(*carried.token);
      });
    }
    return;
  }
  if (carried.present) {
    logger()->warn("The backup's sync token is under another data key: this terminal keeps its own, and terminals "
                   "that joined with the backup's must join again");
  }
  if (current) {
    if (auto copied = setup::copy_sync_token(keys, **conn, *current); !copied) logger()->warn("{}", copied.error());
  }
}

// A number series' counter as it stood in the file about to be replaced.
struct CounterRow {
  std::string id;
  std::string prefix;
  std::int64_t current_value = 0;
  std::optional<std::int64_t> reset_daily;
  std::optional<std::string> last_reset_date;
};
constexpr auto json_record(std::type_identity<CounterRow>) {
  using R = CounterRow;
  return json::record<R>("CounterRow", models::column("id", &R::id), models::column("prefix", &R::prefix),
                         models::column("current_value", &R::current_value),
                         models::column("reset_daily", &R::reset_daily),
                         models::column("last_reset_date", &R::last_reset_date));
}

Result<std::vector<CounterRow>> read_counters(db::Connection& conn) {
  auto rows = conn.query_map("SELECT id, prefix, current_value, reset_daily, last_reset_date FROM counters",
                             models::RowReader<CounterRow>{});
  if (!rows) return err("Failed to read this terminal's counters: " + rows.error().text());
  return std::move(rows).value();
}

// Every counter of the restored file runs on from where the replaced file's
// stood, unless the restored one is further on (a later business date, a
// higher count on the same one): the numbers drawn between the backup and
// now belong to the orders, tickets and notes the file lost, which the
// other terminals hold and hand back, or which were printed and handed out.
Status carry_counters(db::Connection& conn, const std::vector<CounterRow>& counters) {
  for (const auto& c : counters) {
    auto carried = conn.execute(
        "INSERT INTO counters (id, prefix, current_value, reset_daily, last_reset_date) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(id) DO UPDATE SET current_value = excluded.current_value, "
        "last_reset_date = excluded.last_reset_date "
        "WHERE COALESCE(excluded.last_reset_date, '') > COALESCE(counters.last_reset_date, '') "
        "OR (COALESCE(excluded.last_reset_date, '') = COALESCE(counters.last_reset_date, '') "
        "AND excluded.current_value > counters.current_value)",
        c.id, c.prefix, c.current_value, c.reset_daily, c.last_reset_date);
    if (!carried) return err("Failed to carry this terminal's counters: " + carried.error().text());
  }
  return {};
}

// The key this terminal seals its own changes with, as it holds it now.
std::optional<crypto::Key> live_seal_key(const Services& services) {
  if (services.sync_slot == nullptr) return std::nullopt;
  auto log = services.sync_slot->change_log();
  return log ? log->seal_key() : std::nullopt;
}

// The changes the restored file lost were sealed with the key this terminal
// holds now, whatever key the backup kept: the restored file keeps that one,
// so that the next start still knows them when the other terminals hand
// them back. A terminal without its data key keeps the backup's (logged).
void carry_seal_key(const Services& services, db::Connection& conn, const std::optional<crypto::Key>& key) {
  if (!key) return;
  if (services.keys == nullptr) {
    logger()->warn("The restored database keeps the backup's change seal key: no data key to keep this one under");
    return;
  }
  auto data_key = services.keys->current_data_key();
  if (!data_key) {
    logger()->warn("The restored database keeps the backup's change seal key: {}", data_key.error());
    return;
  }
  if (auto kept = sync::store_seal_key(conn, *data_key, *key); !kept) logger()->warn("{}", kept.error());
}

// The audit key the restored file's own key backup opens to under this
// till's data key: the key its rows were signed with, where it was made on
// this machine. Read before keep_audit_key writes the backup anew.
std::optional<AuditKey> key_in_file_backup(const Services& services, db::Connection& conn) {
  if (services.keys == nullptr) return std::nullopt;
  auto data_key = services.keys->current_data_key();
  auto stored = conn.query_optional<std::string>(
      "SELECT audit_key_seed || char(10) || audit_hmac_key_backup FROM settings WHERE id = 1 AND audit_key_seed IS "
      "NOT NULL AND audit_hmac_key_backup IS NOT NULL");
  if (!data_key || !stored || !*stored) return std::nullopt;
  const std::size_t cut = (*stored)->find('\n');
  auto key = crypto::unwrap_audit_key_backup(*data_key, {(*stored)->substr(0, cut), (*stored)->substr(cut + 1)});
  if (!key) return std::nullopt;
  return AuditKey(*key);
}

// The restored till signs from its first entry on, whether or not the
// program is started again: with the key this terminal holds; else the one
// the restored file's backup of it gives under this data key (the same
// machine, or a backup of the old form); else, for a primary, one made now,
// as a set-up would (a new machine: the old till's stays under its data
// key). A client waits for the installation's from its primary, as at any
// start. The restored file keeps a backup of the key it signs with.
void keep_audit_key(const Services& services, db::Connection& conn, const fs::path& data_dir) {
  crypto::KeyCustody* keys = services.keys;
  if (keys == nullptr) return;
  if (!keys->load_audit_hmac_key(data_dir, conn)) {
    if (db::load_terminal_config(conn).role != db::TerminalRole::Primary) {
      logger()->warn("The restored till holds no audit key yet: it takes the installation's from its primary");
      return;
    }
    if (auto made = keys->backup_audit_hmac_key(data_dir, conn); !made) {
      logger()->warn("Failed to make the restored till's audit key: {}", made.error());
    } else {
      logger()->info("The restored till signs its audit entries with a key of its own from the restore on");
    }
    return;
  }
  if (auto key = keys->audit_key()) {
    if (auto kept = keys->store_audit_key_backup(conn, *key); !kept) {
      logger()->warn("Failed to keep the audit key's backup in the restored database: {}", kept.error());
    }
  }
}

template <class Op>
auto locked(db::Database& database, Op&& op) -> decltype(op(std::declval<db::Connection&>())) {
  auto conn = database.lock();
  if (!conn) return err(std::move(conn).error());
  return op(**conn);
}

}  // namespace

Status validate_backup_file(const fs::path& file) {
  auto conn = db::Connection::open(file, db::OpenMode::FromOutside);
  if (!conn) return err("Backup file is not a valid SQLite database: " + conn.error().text());
  auto tables =
      conn->query_one<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='orders'");
  if (!tables) return err("Failed to read backup file schema: " + tables.error().text());
  if (*tables == 0) return err("Backup file is missing the orders table — not a valid POS database");
  auto answer = conn->query_one<std::string>("PRAGMA integrity_check");
  if (!answer) return err("Integrity check failed: " + answer.error().text());
  if (*answer != "ok") return err("Backup file is corrupted — choose a different backup. Details: " + *answer);
  return db::check_own_schema(*conn);
}

Status check_backup_restaurant_uid(const fs::path& file, const std::optional<std::string>& current) {
  auto conn = db::Connection::open(file, db::OpenMode::FromOutside);
  if (!conn) return err("Failed to open backup for UID check: " + conn.error().text());
  auto has_column = conn->query_one<std::int64_t>(
      "SELECT COUNT(*) FROM pragma_table_info('settings') WHERE name = 'restaurant_uid'");
  if (!has_column || *has_column == 0) {
    logger()->warn("Backup has no restaurant_uid column — allowing restore (pre-migration backup)");
    return {};
  }
  auto identity = models::read_settings<models::InstallationSettings>(*conn);
  if (!identity) return err("Failed to read restaurant_uid from backup: " + identity.error().text());
  const std::optional<std::string>& uid = identity->restaurant_uid;
  if (!uid) {
    logger()->warn("Backup has NULL restaurant_uid — allowing restore (pre-migration backup)");
    return {};
  }
  if (!current) {
    logger()->warn("Current terminal has no restaurant_uid — allowing restore");
    return {};
  }
  if (*uid != *current) return err("This backup belongs to a different restaurant (UID: " + *uid + "). Restore blocked.");
  return {};
}

namespace {

fs::path upload_path(const db::Database& database) { return db::restore_upload_path(database.path()); }

// A checked copy of the chosen backup beside "pos.db", removed again unless
// the swap took it over. One taken from the staged upload goes back there
// instead, whatever refused it (a wrong PIN, say): the owner need not send a
// large file again, unless another upload has begun meanwhile, which then
// stands. The staging commands run under the database lock; so does that.
class RestoreCopy {
 public:
  explicit RestoreCopy(db::Database& database) : database_(database), path_(database.path()) {
    path_.replace_extension("db.restore_tmp");
  }
  RestoreCopy(const RestoreCopy&) = delete;
  RestoreCopy& operator=(const RestoreCopy&) = delete;
  ~RestoreCopy() {
    std::error_code ignored;
    if (handed_over_) return;
    if (from_upload_) {
      auto locked = database_.lock();
      const fs::path staged = upload_path(database_);
      if (locked && !fs::exists(staged, ignored)) {
        fs::rename(path_, staged, ignored);
        if (!ignored) return;
      }
    }
    fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void hand_over() { handed_over_ = true; }
  // The staged upload becomes this copy (under the database lock).
  Status take_upload() {
    std::error_code ec;
    fs::remove(path_, ec);
    const fs::path staged = upload_path(database_);
    if (fs::symlink_status(staged, ec).type() != fs::file_type::regular) return err("No backup file was uploaded");
    fs::rename(staged, path_, ec);
    if (ec) return err("Failed to copy backup file: " + ec.message());
    from_upload_ = true;
    return {};
  }

 private:
  db::Database& database_;
  fs::path path_;
  bool handed_over_ = false;
  bool from_upload_ = false;
};

// Whether this installation has traded: an order, a payment, a shift or a
// Z of its own. One that has not (a new machine, before or after its
// set-up) has nothing a backup could overwrite.
Result<bool> has_traded(db::Connection& conn) {
  auto traded = conn.query_one<std::int64_t>(
      "SELECT EXISTS (SELECT 1 FROM orders) OR EXISTS (SELECT 1 FROM payments) OR EXISTS (SELECT 1 FROM shifts) "
      "OR EXISTS (SELECT 1 FROM z_reports)");
  if (!traded) return err("Failed to read whether this terminal has traded: " + traded.error().text());
  return *traded != 0;
}

// Puts the checked copy in place of "pos.db". The copy's restaurant is
// checked against this installation's unless it has never traded; then
// this terminal's identity is saved, a safety copy written into
// `safety_folder` (none: only for an installation that has never traded),
// and the swap carries the identity, numbering and seal back into the new
// file. Answers with the safety copy, when one was written.
Result<std::optional<BackupInfo>> put_backup_in_place(CommandContext& ctx, RestoreCopy& copy, const audit::RestoredBy& by,
                                                      const std::optional<std::string>& safety_folder) {
  const std::string& name = by.backup;
  db::Database& database = *ctx.db;
  struct Current {
    std::optional<std::string> restaurant_uid;
    bool traded = true;
  };
  auto current = TRY(locked(database, [](db::Connection& conn) -> Result<Current> {
    Current out;
    if (auto identity = models::find_settings<models::InstallationSettings>(conn); identity && identity->has_value()) {
      out.restaurant_uid = (*identity)->restaurant_uid;
    }
    auto traded = has_traded(conn);
    if (!traded) return err(std::move(traded).error());
    out.traded = *traded;
    return out;
  }));
  if (!safety_folder && current.traded) {
    return err("This terminal has sales of its own: restore a backup from Settings → Backup");
  }
  if (current.traded) {
    TRY(check_backup_restaurant_uid(copy.path(), current.restaurant_uid));
  } else {
    logger()->info("This terminal has not traded: it becomes the till of the backup's restaurant");
  }

  // Everything the swap carries over is read before the safety copy, so
  // that a refusal here leaves nothing behind. A terminal not set up yet
  // (that has not traded either) has no identity, nor installation
  // settings, of its own: it takes the backup's.
  auto terminal = TRY(locked(database, [&](db::Connection& conn) -> Result<std::optional<SavedRow>> {
    if (!current.traded) return find_terminal_config(conn);
    auto saved = snapshot_terminal_config(conn);
    if (!saved) return err(std::move(saved).error());
    return std::optional<SavedRow>(std::move(*saved));
  }));
  std::optional<SavedRow> identity;
  if (terminal) identity = TRY(locked(database, [](db::Connection& conn) { return read_settings_identity(conn); }));
  const RestaurantIdentity restaurant =
      current.traded ? RestaurantIdentity::keep_current : RestaurantIdentity::take_new_files;
  // The other terminals hold this one's changes up to its head now: the
  // restored file numbers on from there, never again under a number they hold.
  // Its counters likewise: the orders, tickets and notes the file loses
  // keep numbers the restored file must not hand out again, whether or not
  // another terminal is there to give them back.
  std::string me;
  auto own_head = TRY(locked(database, [&](db::Connection& conn) -> Result<std::uint64_t> {
    me = db::read_terminal_id(conn).value_or("T1");
    auto head = sync::SyncLog::own_head_in(conn, me);
    if (!head) return err("Failed to read this terminal's change numbering: " + head.error().text());
    return *head;
  }));
  auto counters = TRY(locked(database, [](db::Connection& conn) { return read_counters(conn); }));
  // This till's audit entries as it holds them: the restored file's copies
  // of them are held to these, whatever its own columns say of its key.
  // A till that has sold nothing becomes the backup's till: entries of
  // another machine's key are what such a backup brings.
  audit::HeldChain held_chain = TRY(database.read(
      [&](db::Connection& conn) { return audit::read_held_chain(conn, ctx.services.audit_key()); }));
  if (!current.traded) held_chain.only_this_key = false;
  const std::optional<crypto::Key> seal_key = live_seal_key(ctx.services);

  std::optional<BackupInfo> safety;
  if (safety_folder) {
    safety = TRY(create_backup_file(database, *safety_folder, kPreRestoreSuffix, ctx.services.now()));
    logger()->info("Safety backup created before restore: {}", safety->filename);
  }

  // An older backup lacks the tables, columns and indexes added since it was
  // taken: it is brought to this layout, and this terminal's identity, its
  // numbering and its seal written back into it, before the shared
  // connection moves onto it, so that neither a command nor a change another
  // terminal sends meets the file before that.
  const fs::path data_dir = database.path().has_parent_path() ? database.path().parent_path() : fs::path(".");
  bool prepared = false;  // the swap reached the file: it is in place, whatever came of the write-back
  auto prepare = [&](db::Connection& conn) -> Status {
    prepared = true;
    if (auto r = db::initialize_schema(conn, data_dir); !r) {
      return err("Failed to migrate restored database: " + r.error().text());
    }
    // The numbering before anything else is written back: the gap it notes
    // starts where the restored file's own changes end, and no write of
    // this terminal's may be numbered under one the others already hold.
    if (current.traded) {
      auto gap = sync::SyncLog::carry_own_head(conn, me, own_head);
      if (!gap) return err("Failed to carry this terminal's change numbering: " + gap.error().text());
      if (*gap) {
        logger()->warn("The restored database lacks this terminal's changes {} to {}: the other terminals hold them",
                       (*gap)->seq + 1, own_head);
      }
    }
    if (terminal) TRY(restore_terminal_config(conn, *terminal));
    if (identity) TRY(restore_settings_identity(conn, *identity, restaurant));
    if (!current.traded) {
      // This machine never numbered the backup's terminal: how far it got
      // after the backup only the terminals that hold its changes know, and
      // they say so as they come back. Until then it numbers in a new
      // epoch, past any number its first life could have used.
      const std::string restored = db::read_terminal_id(conn).value_or("T1");
      auto epoch = sync::SyncLog::begin_epoch(conn, restored);
      if (!epoch) return err("Failed to begin this terminal's change numbering: " + epoch.error().text());
      logger()->warn("The restored database numbers {}'s changes on from {}: the other terminals say how far its "
                     "changes went after the backup, and hand back those it lost",
                     restored, *epoch + 1);
    }
    TRY(carry_counters(conn, counters));
    carry_seal_key(ctx.services, conn, seal_key);
    // Its first entry records the restore, signed as every entry after it.
    // Rows that name no terminal go where the next start would place them,
    // in the chains their hashes continue: the seal below then covers this
    // terminal's chain as every later walk reads it.
    if (auto placed = db::place_and_note_unnamed_audit_rows(conn); !placed) {
      logger()->warn("Failed to place the audit entries that name no terminal: {}", placed.error().text());
    }
    const std::optional<AuditKey> file_key = key_in_file_backup(ctx.services, conn);
    keep_audit_key(ctx.services, conn, data_dir);
    if (auto recorded = audit::record_restore(conn, ctx.services, by, file_key, &held_chain); !recorded) {
      logger()->warn("The restore is not on the audit log: {}", recorded.error());
    }
    return {};
  };

  copy.hand_over();  // from here the swap owns the copy: it moves it, or its failure is handled below
  std::optional<fs::path> safety_path;
  if (safety) safety_path = fs::path(safety->path);
  auto replaced = db::replace_database_file(database, copy.path(), safety_path, prepare);
  if (!replaced && !prepared) {
    std::error_code ec;
    fs::remove(copy.path(), ec);
    return err("Failed to replace database: " + replaced.error());
  }
  clear_offline_queue(ctx.services, database.path());
  if (!replaced) return err(replaced.error());
  if (!terminal) {
    // The backup's terminal identity is this terminal's now: the running
    // sync manager takes it at once, as after a set-up.
    auto config = TRY(locked(database, [](db::Connection& conn) -> Result<db::TerminalConfig> {
      return db::load_terminal_config(conn);
    }));
    if (ctx.services.sync_slot != nullptr) {
      ctx.services.sync_slot->with_manager([&](sync::SyncManager* manager) {
        if (manager != nullptr) manager->update_sync_config(config);
      });
    }
  }
  bring_back_sync_token(ctx.services, database);
  // A till that had not traded is a new one (a new machine): the backup
  // folder it now names may be the one the till it came from fills, and
  // nothing there is its own to prune.
  if (!current.traded) start_own_backup_record(database);
  logger()->info("Database restored from {}. Safety backup: {}", name, safety ? safety->filename : "none");
  return safety;
}

// The set-up is not done: the wizard's restore is the only door open
// without a session, and only until then.
Status refuse_after_setup(db::Connection& conn) {
  auto setup = models::find_settings<models::SetupSettings>(conn);
  if (setup && setup->has_value() && (*setup)->setup_completed.value_or(0) == 1) {
    return err("Setup wizard has already been completed");
  }
  return {};
}

}  // namespace

Result<std::string> restore_database_backup_command(CommandContext& ctx, RestoreDatabaseBackupArgs args) {
  audit::RestoredBy by{args.backup_filename};
  auto folder = run_staged(
      ctx, SignedIn{args.token},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        return auth::ManagerPinCheck::read(conn, s, args.manager_pin, auth::kManagerPinNotConfigured);
      },
      [](auth::ManagerPinCheck& check) { check.verify(); },
      [&by](db::Connection& conn, const Services&, const Actor& actor,
            auth::ManagerPinCheck&& check) -> Result<std::string> {
        TRY(check.outcome());
        by.user_id = actor.user_id;
        by.username = actor.username;
        auto backups = models::find_settings<models::BackupSettings>(conn);
        if (!backups) return err("Failed to read backup settings: " + backups.error().text());
        if (!backups->has_value() || !(*backups)->backup_folder_path || (*backups)->backup_folder_path->empty()) {
          return err("No backup folder configured");
        }
        return *(*backups)->backup_folder_path;
      });
  if (!folder) return err(std::move(folder).error());

  if (!is_plain_file_name(args.backup_filename)) return err("Backup file not found: " + args.backup_filename);
  // Everything below reads the copy taken here, never the folder's entry
  // again, so that what is checked is what is put in place.
  RestoreCopy copy(*ctx.db);
  TRY(copy_backup_without_links(fs::path(*folder) / args.backup_filename, copy.path(), args.backup_filename));
  TRY(validate_backup_file(copy.path()));
  auto safety = TRY(put_backup_in_place(ctx, copy, by, *folder));
  return safety->filename;
}

Result<std::uint64_t> stage_backup_upload_command(CommandContext& ctx, StageBackupUploadArgs args) {
  auto bytes = crypto::decode_base64(args.bytes);
  if (!bytes) return err("The uploaded part is not valid Base64: " + bytes.error());
  const fs::path staged = upload_path(*ctx.db);
  return run_locked(ctx, Anyone{}, [&](db::Connection& conn, const Services&) -> Result<std::uint64_t> {
    TRY(refuse_after_setup(conn));
    std::error_code ec;
    std::uint64_t held = 0;
    if (args.offset == 0) {
      fs::remove(staged, ec);
    } else {
      auto kind = fs::symlink_status(staged, ec);
      held = kind.type() == fs::file_type::regular ? fs::file_size(staged, ec) : 0;
      if (ec || held != args.offset) {
        return err("The upload of the backup was interrupted: choose the file again");
      }
    }
    if (args.offset + bytes->size() > kMaxUploadedBackupBytes) {
      fs::remove(staged, ec);
      return err("The backup file is larger than " + std::to_string(kMaxUploadedBackupBytes >> 20) + " MB");
    }
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (args.offset == 0 ? O_CREAT | O_EXCL : O_APPEND);
    int out = ::open(staged.c_str(), flags, 0600);
    if (out < 0) return err("Failed to store the uploaded backup: " + std::string(std::strerror(errno)));
    std::string failure = write_all(out, bytes->data(), bytes->size());
    if (failure.empty() && ::fsync(out) != 0) failure = std::strerror(errno);
    if (::close(out) != 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) {
      fs::remove(staged, ec);
      return err("Failed to store the uploaded backup: " + failure);
    }
    return args.offset + bytes->size();
  });
}

Status discard_backup_upload_command(CommandContext& ctx, NoArgs) {
  return run_locked(ctx, Anyone{}, [&](db::Connection&, const Services&) -> Status {
    std::error_code ec;
    fs::remove(upload_path(*ctx.db), ec);
    if (ec) return err("Failed to remove the uploaded backup: " + ec.message());
    return {};
  });
}

Result<std::string> restore_backup_at_setup_command(CommandContext& ctx, RestoreBackupAtSetupArgs args) {
  TRY(run_locked(ctx, Anyone{}, [](db::Connection& conn, const Services&) { return refuse_after_setup(conn); }));
  RestoreCopy copy(*ctx.db);
  std::string name;
  if (args.backup_path) {
    // A file the desktop's dialog chose, in any folder.
    const fs::path chosen(*args.backup_path);
    name = chosen.filename().string();
    TRY(copy_backup_without_links(chosen, copy.path(), name));
  } else {
    // The file the browser uploaded (stage_backup_upload).
    name = "the uploaded backup";
    TRY(run_locked(ctx, Anyone{}, [&](db::Connection&, const Services&) { return copy.take_upload(); }));
  }
  TRY(validate_backup_file(copy.path()));

  // The manager PIN that the backup holds: the one of the restaurant whose
  // till this becomes. Counted against this terminal like every other.
  auto check = [&]() -> Result<auth::ManagerPinCheck> {
    auto backup = db::Connection::open(copy.path(), db::OpenMode::FromOutside);
    if (!backup) return err("Backup file is not a valid SQLite database: " + backup.error().text());
    return auth::ManagerPinCheck::read(*backup, ctx.services, args.manager_pin, kBackupHoldsNoManagerPin);
  }();
  if (!check) return err(std::move(check).error());
  check->verify();
  TRY(check->outcome());

  TRY(run_locked(ctx, Anyone{}, [](db::Connection& conn, const Services&) { return refuse_after_setup(conn); }));
  TRY(put_backup_in_place(ctx, copy, audit::RestoredBy{name}, std::nullopt));
  // The name for the sign-in screen, which has no session to read the settings with.
  return run_locked(ctx, Anyone{}, [](db::Connection& conn, const Services&) -> Result<std::string> {
    auto setup = models::find_settings<models::SetupSettings>(conn);
    if (!setup || !setup->has_value()) return std::string();
    return (*setup)->restaurant_name.value_or("");
  });
}

}  // namespace tavolyn::backups
