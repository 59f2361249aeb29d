#include "commands/reports/report_figures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>

#include "commands/reports/report_days.hpp"
#include "commands/reports/tax_rate.hpp"
#include "common/log.hpp"
#include "db/identifier.hpp"
#include "db/init.hpp"
#include "db/statistics.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::reports {
namespace {

constexpr const char* kLog = "tavolyn_lib::commands::reports";
// Between two batches the tills' writes that waited take the lock first.
constexpr auto kPauseBetweenBatches = std::chrono::milliseconds(25);

// The dates are "YYYY-MM-DD" texts, which need no escaping.
std::string json_array_of(const std::vector<std::string>& days) {
  std::string out = "[";
  for (const auto& day : days) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += day;
    out += '"';
  }
  out += ']';
  return out;
}

// A row of report_fresh_days that counts for the variant ?3: for the tax
// figures (?4 = 0) as they count; for the others (?4 = 1) any variant.
#define TAVOLYN_FRESH_FOR "variant >= 0 AND (?4 OR " TAVOLYN_TAX_DAY_FRESH("", "?3") ")"

}  // namespace

FigureSettings figure_settings(db::Connection& conn) {
  FigureSettings settings;
  // Prices include tax only when the setting is exactly 1.
  auto row = models::read_settings<models::TaxInclusiveSettings>(conn);
  settings.prices_include_tax = row && row->tax_inclusive == 1 ? 1 : 0;
  settings.aggregator_rule = aggregator_rule_on(conn);
  return settings;
}

namespace {

Result<FigureDays> days_of_range(db::Connection& conn, const std::string& start, const std::string& end,
                                 FigureKind kind) {
  FigureDays out;
  out.settings = figure_settings(conn);
  // What the statements' fresh part counts (report_figures.hpp).
  const std::int64_t any_variant = kind == FigureKind::settings_free ? 1 : 0;
  auto fresh = conn.query_column<std::string>(
      "SELECT business_date FROM report_fresh_days WHERE business_date BETWEEN ?1 AND ?2 AND " TAVOLYN_FRESH_FOR,
      start, end, out.settings.variant(), any_variant);
  if (!fresh) return err(fresh.error().text());
  const std::unordered_set<std::string> kept(fresh->begin(), fresh->end());
  const auto first = parse_report_day(start);
  const auto last = parse_report_day(end);
  if (first && last) {
    for (auto day = *first; day <= *last; day += std::chrono::days{1}) {
      std::string date = format_report_day(day);
      if (!kept.contains(date)) out.stale.push_back(std::move(date));
    }
    out.stale_json = json_array_of(out.stale);
    return out;
  }
  // The inventory reports check only a date's shape, so a range such as
  // "2026-02-01" to "2026-02-30" still counts what lies between its texts:
  // the stale days are then the orders' own dates in it, found by one index
  // seek each.
  auto dated = conn.query_column<std::string>(
      "WITH RECURSIVE day(d) AS (SELECT MIN(business_date) FROM orders WHERE business_date >= ?1 "
      "UNION ALL SELECT (SELECT MIN(o.business_date) FROM orders o WHERE o.business_date > day.d) FROM day "
      "WHERE day.d <= ?2) "
      "SELECT d FROM day WHERE d <= ?2 AND NOT EXISTS "
      "(SELECT 1 FROM report_fresh_days WHERE business_date = day.d AND " TAVOLYN_FRESH_FOR ") ORDER BY d",
      start, end, out.settings.variant(), any_variant);
  if (!dated) return err(dated.error().text());
  out.stale = std::move(dated).value();
  json::Array days;
  for (const auto& day : out.stale) days.emplace_back(day);
  out.stale_json = json::to_string(json::Value(std::move(days)));
  return out;
}

}  // namespace

db::DbResult<std::vector<std::string>> unkept_order_days(db::Connection& conn) {
  // The dates are walked by one index seek each rather than read from every
  // order, so that the refresher can look often on a year of orders.
  return conn.query_column<std::string>(
      "WITH RECURSIVE day(d) AS (SELECT MIN(business_date) FROM orders WHERE business_date IS NOT NULL "
      "UNION ALL SELECT (SELECT MIN(o.business_date) FROM orders o WHERE o.business_date > day.d) FROM day "
      "WHERE day.d IS NOT NULL) "
      "SELECT d FROM day WHERE d IS NOT NULL AND NOT EXISTS "
      "(SELECT 1 FROM report_fresh_days WHERE business_date = day.d AND " TAVOLYN_FRESH_FOR ") ORDER BY d",
      nullptr, nullptr, figure_settings(conn).variant(), 0);
}

void refresh_later(const commands::Services& services, const FigureDays& days) {
  if (services.report_days != nullptr && !days.stale.empty()) services.report_days->refresh_later(days.stale);
}

std::span<const FigureFamily> figure_families() {
  using enum FigureKind;
  static constexpr FigureFamily kFamilies[] = {
      {"tax lines", figures::refresh_tax_lines, tax, true, family::tax_rates, figures::refresh_tax_rates},
      {"tax documents",
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_tax_documents(c, d); },
       tax, false, family::tax_totals,
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_tax_totals(c, d); }},
      {"items", [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_items(c, d); },
       settings_free},
      {"sales", [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_sales(c, d); },
       settings_free},
      {"floor hours",
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_floor_hours(c, d); },
       settings_free},
      {"kitchen",
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_kitchen(c, d); },
       settings_free},
      {"staff", [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_staff(c, d); },
       settings_free},
      {"platforms",
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_platforms(c, d); },
       settings_free},
      {"floor tables",
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_floor_tables(c, d); },
       settings_free},
      {"discounts",
       [](db::Connection& c, const FigureSettings&, const std::string& d) { return figures::refresh_discounts(c, d); },
       settings_free},
  };
  // FamilySet's bits (report_figures.hpp) are these places; the parts' come after them.
  static_assert(std::size(kFamilies) == 10);
  return kFamilies;
}

db::DbResult<void> refresh_report_days(db::Connection& conn, const std::vector<std::string>& days) {
  if (days.empty()) return {};
  auto savepoint = conn.savepoint("report_day_figures");
  if (!savepoint) return err(savepoint.error());
  const FigureSettings settings = figure_settings(conn);
  const std::string days_json = json_array_of(days);
  for (const FigureFamily& family : figure_families()) TRY(family.refresh(conn, settings, days_json));
  TRY(conn.execute("INSERT OR REPLACE INTO report_fresh_days (business_date, variant) "
                   "SELECT value, ?2 FROM json_each(?1)",
                   days_json, settings.variant()));
  return savepoint->commit();
}

namespace {

// While a day is kept family by family, its row in report_fresh_days holds
// a mark in place of the variant: no read counts it as fresh, and any write
// to the day's rows deletes it like a fresh day's row, which tells the last
// step that what the earlier steps made is out of date. Each keeping has a
// mark of its own, so that one keeping never takes for its own the mark
// another one put back after a write (the refresher and an import may keep
// the same days at once, each from the rows it read).
std::int64_t keeping_mark(const FigureSettings& settings) {
  static std::atomic<std::int64_t> keepings{0};
  return -1 - settings.variant() - 4 * (keepings.fetch_add(1, std::memory_order_relaxed) % (std::int64_t{1} << 40));
}

// The kept figures can always be made again from the rows, so the
// refresher's commits need not wait for the disk: in WAL mode a commit under
// synchronous NORMAL is as atomic and as ordered as under FULL, and only the
// last ones may be lost at a power cut (their days then read as stale). On a
// busy disk that wait is most of a step's hold. The connection's own level
// is put back before the lock goes to the next writer.
class RelaxedCommits {
 public:
  explicit RelaxedCommits(db::Connection& conn) : conn_(conn) {
    auto level = conn_.query_one<std::int64_t>("PRAGMA synchronous");
    if (!level || *level < 0 || *level >= static_cast<std::int64_t>(std::size(kLevels))) return;
    if (*level <= 1 || !conn_.execute_batch(kLevels[1])) return;
    restore_ = static_cast<std::size_t>(*level);
  }
  ~RelaxedCommits() {
    if (!restore_) return;
    if (auto r = conn_.execute_batch(kLevels[*restore_]); !r) {
      log::get(kLog)->warn("Failed to put the write connection's synchronous level back: {}", r.error().text());
    }
  }
  RelaxedCommits(const RelaxedCommits&) = delete;
  RelaxedCommits& operator=(const RelaxedCommits&) = delete;

 private:
  static constexpr const char* kLevels[] = {"PRAGMA synchronous = OFF", "PRAGMA synchronous = NORMAL",
                                            "PRAGMA synchronous = FULL", "PRAGMA synchronous = EXTRA"};
  db::Connection& conn_;
  std::optional<std::size_t> restore_;
};

// unkept_order_days on the read pool.
Result<std::vector<std::string>> read_unkept_order_days(db::Database& db) {
  return db.read([](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto days = unkept_order_days(conn);
    if (!days) return err(days.error().text());
    return std::move(*days);
  });
}

// One write of the refresher, in an immediate transaction of its own; how
// long it held the connection (from taking it to the commit) raises
// `longest`.
template <class T, class Work>
Result<T> one_write(db::Database& db, std::chrono::microseconds& longest, Work&& work) {
  return db.run([&](db::LockedConnection& locked) -> Result<T> {
    const auto taken = std::chrono::steady_clock::now();
    auto& conn = *locked;
    const RelaxedCommits relaxed(conn);
    auto tx = conn.immediate_transaction();
    if (!tx) return err(tx.error().text());
    auto done = work(conn);
    if (!done) return err(done.error().text());
    if (auto committed = tx->commit(); !committed) return err(committed.error().text());
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - taken));
    return std::move(*done);
  });
}

}  // namespace

namespace {

// The days a keeping makes, as its first step found them.
struct MarkedDays {
  FigureSettings settings;
  std::int64_t mark = 0;   // in report_fresh_days while a day is being kept
  std::vector<std::string> every;  // the days being kept, oldest first
  std::string whole_json;  // to be made whole
  std::string every_json;  // those and the days whose tax figures alone are made
  std::string file;        // the file behind the write connection; empty in memory
};

// The first step's marks: each day not fresh gets the keeping mark in place
// of its variant. The days whose figures that no setting changes still hold
// were kept under other settings when the marks went in and had no write
// since they were made; a write after it fails the last step.
db::DbResult<MarkedDays> mark_days_for_keeping(db::Connection& conn, const std::vector<std::string>& days) {
  MarkedDays out;
  out.settings = figure_settings(conn);
  out.mark = keeping_mark(out.settings);
  std::vector<std::string> whole;
  std::vector<std::string>& every = out.every;
  for (const auto& day : days) {
    const auto held =
        TRY(conn.query_optional<std::int64_t>("SELECT variant FROM report_fresh_days WHERE business_date = ?1", day));
    const auto fresh = TRY(conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM report_fresh_days WHERE business_date = ?1 AND " TAVOLYN_FRESH_FOR, day, nullptr,
        out.settings.variant(), 0));
    if (fresh > 0) continue;
    if (!held) {
      TRY(conn.execute("INSERT INTO report_fresh_days (business_date, variant) VALUES (?1, ?2)", day,
                       out.mark));
      whole.push_back(day);
    } else {
      // A row still there had no write since its variants were made: the
      // one it was kept under joins the further ones, which stay; one being
      // made further (bit 8 + v) is made again later.
      TRY(conn.execute("UPDATE report_fresh_days SET tax_variants = (tax_variants & 255) | CASE WHEN "
                       "variant >= 0 THEN 1 << variant ELSE 0 END, variant = ?2 WHERE business_date = ?1",
                       day, out.mark));
      if (*held < 0) whole.push_back(day);
    }
    every.push_back(day);
  }
  out.whole_json = json_array_of(whole);
  out.every_json = json_array_of(every);
  const char* file = sqlite3_db_filename(conn.raw(), "main");
  if (file != nullptr) out.file = file;
  return out;
}

const std::string& days_of(const FigureFamily& family, const MarkedDays& marked) {
  return family.kind == FigureKind::settings_free ? marked.whole_json : marked.every_json;
}

// The last step: the marked days kept only if no write met them and the
// settings are the ones the figures were made under; the days of `all_json`
// fresh at the end.
Result<std::vector<std::string>> finish_keeping(db::Database& db, std::chrono::microseconds& longest,
                                                const MarkedDays& marked, const std::string& all_json) {
  return one_write<std::vector<std::string>>(
      db, longest, [&](db::Connection& conn) -> db::DbResult<std::vector<std::string>> {
        if (figure_settings(conn).variant() != marked.settings.variant()) return std::vector<std::string>{};
        TRY(conn.execute("UPDATE report_fresh_days SET variant = ?2 WHERE variant = ?3 AND business_date IN "
                         "(SELECT value FROM json_each(?1))",
                         marked.every_json, marked.settings.variant(), marked.mark));
        return conn.query_column<std::string>(
            "SELECT business_date FROM report_fresh_days WHERE business_date IN (SELECT value FROM json_each(?1)) "
            "AND " TAVOLYN_FRESH_FOR " ORDER BY business_date",
            all_json, nullptr, marked.settings.variant(), 0);
      });
}

}  // namespace

Result<KeptInSteps> keep_report_days_in_steps(db::Database& db, const std::vector<std::string>& days) {
  KeptInSteps out;
  if (days.empty()) return out;
  MarkedDays marked;
  // The marks go in with the first family, so that a write between the
  // steps, which deletes them, is seen at the end.
  bool first = true;
  for (const FigureFamily& family : figure_families()) {
    auto step = one_write<bool>(db, out.longest_write, [&](db::Connection& conn) -> db::DbResult<bool> {
      if (first) marked = TRY(mark_days_for_keeping(conn, days));
      const std::string& of = days_of(family, marked);
      if (of != "[]") TRY(family.refresh(conn, marked.settings, of));
      return true;
    });
    if (!step) return err(step.error());
    first = false;
    if (marked.every_json == "[]") break;
  }
  auto kept = finish_keeping(db, out.longest_write, marked, json_array_of(days));
  if (!kept) return err(kept.error());
  out.kept = std::move(*kept);
  return out;
}

namespace {

// A kept table: its name, its definition after the name ("(...)"), its
// columns, quoted and in order, which of them is its business date, and the
// write connection's statements that delete one of its rows and insert one.
struct KeptTable {
  std::string name;
  std::string definition;
  std::string columns;
  std::size_t date_column = 0;
  std::string forget_sql;
  std::string insert_sql;
};
// The name and definition as kept_tables() selects them; the rest is worked out after.
template <class = void>
constexpr auto json_record(std::type_identity<KeptTable>) {
  return json::record<KeptTable>("KeptTable", models::column("name", &KeptTable::name),
                                 models::column("definition", &KeptTable::definition));
}

// A kept row a family's statements deleted: its rowid and its day.
struct ForgottenRow {
  std::int64_t id = 0;
  std::string day;
};
template <class = void>
constexpr auto json_record(std::type_identity<ForgottenRow>) {
  return json::record<ForgottenRow>("ForgottenRow", models::column("id", &ForgottenRow::id),
                                    models::column("day", &ForgottenRow::day));
}

// What one family's statements change in a kept table, found on a
// connection of its own: the rows they delete (by rowid, the same in the
// file) with their days, and the rows they insert, column by column as stored.
struct KeptTableChanges {
  const KeptTable* table;
  std::vector<std::pair<std::int64_t, std::string>> forgotten;
  std::vector<std::vector<db::Value>> made;  // in the order of the table's columns
};
using FamilyChanges = std::vector<KeptTableChanges>;

db::DbResult<std::vector<KeptTable>> kept_tables(db::Connection& conn) {
  auto read = conn.query_map(
      "SELECT name, substr(sql, instr(sql, '(')) AS definition FROM sqlite_schema WHERE type = 'table' AND name LIKE "
      "'report\\_day\\_%' ESCAPE '\\' ORDER BY name",
      models::RowReader<KeptTable>{});
  if (!read) return err(read.error());
  std::vector<KeptTable> tables = std::move(*read);
  for (KeptTable& table : tables) {
    const auto names =
        TRY(conn.query_column<std::string>("SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid", table.name));
    const auto date = std::find(names.begin(), names.end(), "business_date");
    if (date == names.end()) return err(db::DbError::other("The kept table " + table.name + " has no business date"));
    table.date_column = static_cast<std::size_t>(date - names.begin());
    for (const auto& column : names) {
      if (!table.columns.empty()) table.columns += ", ";
      table.columns += db::quote_identifier(column);
    }
    const std::string qualified = "main." + db::quote_identifier(table.name);
    table.forget_sql = "DELETE FROM " + qualified + " WHERE rowid = ?1 AND business_date = ?2";
    std::string places;
    for (std::size_t i = 1; i <= names.size(); ++i) places += (i > 1 ? ", ?" : "?") + std::to_string(i);
    table.insert_sql = "INSERT INTO " + qualified + " (" + table.columns + ") VALUES (" + places + ")";
  }
  return tables;
}

// An empty TEMP stand-in of every kept table on `conn` (a TEMP table hides
// the others of its name from unqualified statements), for families to make
// their rows in without a write to the file.
db::DbResult<void> add_stand_ins(db::Connection& conn, const std::vector<KeptTable>& tables) {
  // As the read pool's: a reader meets a lock only rarely, as while the log is recovered.
  TRY(conn.set_busy_timeout(db::kBusyTimeoutMs));
  // A year's sorts and the stand-in tables stay off the tight disk.
  TRY(conn.execute_batch("PRAGMA temp_store = MEMORY"));
  for (const KeptTable& table : tables) {
    TRY(conn.execute_batch("CREATE TEMP TABLE " + db::quote_identifier(table.name) + " " + table.definition));
  }
  return {};
}

// A read-only connection of its own to `file` with those stand-ins.
db::DbResult<db::Connection> stand_in_connection(const std::string& file, const std::vector<KeptTable>& tables) {
  auto conn = TRY(db::Connection::open(file, db::OpenMode::ReadOnly));
  TRY(add_stand_ins(conn, tables));
  return conn;
}

// Runs `family` on a read-only connection of its own to `file`, against
// TEMP tables that stand in for the kept ones (a TEMP table hides the main
// one of its name from unqualified statements): each starts as the file's
// rows of the days, and triggers note what the statements delete and
// insert. The statements' reads of the other tables see the file as it is,
// in one read transaction, which begins after the days' marks were written.
db::DbResult<FamilyChanges> changes_of_family(const std::string& file, const std::vector<KeptTable>& tables,
                                              const FigureFamily& family, const MarkedDays& marked) {
  auto conn = TRY(stand_in_connection(file, tables));
  TRY(conn.execute_batch("CREATE TEMP TABLE kept_forgotten (tbl TEXT NOT NULL, id INTEGER NOT NULL);"
                         "CREATE TEMP TABLE kept_made (tbl TEXT NOT NULL, id INTEGER NOT NULL);"
                         "CREATE TEMP TABLE kept_copied (tbl TEXT NOT NULL, id INTEGER NOT NULL, day TEXT NOT NULL)"));
  const std::string& days_json = days_of(family, marked);
  auto tx = TRY(conn.transaction());
  for (const KeptTable& table : tables) {
    const std::string name = db::quote_identifier(table.name);
    const std::string label = "'" + table.name + "'";  // a schema name of the report_day_ form
    // The copies keep their rowids, by which the file's rows are named.
    TRY(conn.execute("INSERT INTO temp." + name + " (rowid, " + table.columns + ") SELECT rowid, " + table.columns +
                         " FROM main." + name + " WHERE business_date IN (SELECT value FROM json_each(?1))",
                     days_json));
    TRY(conn.execute("INSERT INTO kept_copied SELECT ?1, rowid, business_date FROM temp." + name, table.name));
    TRY(conn.execute_batch("CREATE TEMP TRIGGER " + db::quote_identifier("kept_forget_" + table.name) +
                           " AFTER DELETE ON temp." + name + " BEGIN INSERT INTO kept_forgotten VALUES (" + label +
                           ", OLD.rowid); END;"
                           "CREATE TEMP TRIGGER " + db::quote_identifier("kept_make_" + table.name) +
                           " AFTER INSERT ON temp." + name + " BEGIN INSERT INTO kept_made VALUES (" + label +
                           ", NEW.rowid); END"));
  }
  TRY(family.refresh(conn, marked.settings, days_json));
  FamilyChanges out;
  for (const KeptTable& table : tables) {
    const std::string name = db::quote_identifier(table.name);
    KeptTableChanges changes{&table, {}, {}};
    // A row made may take the rowid of a copy deleted before it.
    auto forgotten = TRY(conn.prepare(
        "SELECT DISTINCT c.id, c.day FROM kept_forgotten f JOIN kept_copied c ON c.tbl = f.tbl AND c.id = f.id "
        "WHERE f.tbl = ?1 ORDER BY c.id"));
    TRY(forgotten.bind_all(table.name));
    models::RowReader<ForgottenRow> read_forgotten;
    while (TRY(forgotten.step())) {
      ForgottenRow row = TRY(read_forgotten(forgotten.row()));
      changes.forgotten.emplace_back(row.id, std::move(row.day));
    }
    auto made = TRY(conn.prepare("SELECT * FROM temp." + name +
                                 " WHERE rowid IN (SELECT id FROM kept_made WHERE tbl = ?1) ORDER BY rowid"));
    TRY(made.bind_all(table.name));
    while (TRY(made.step())) {
      const db::Row row = made.row();
      std::vector<db::Value> values;
      values.reserve(static_cast<std::size_t>(row.column_count()));
      for (int i = 0; i < row.column_count(); ++i) values.push_back(row.value(i));
      if (table.date_column >= values.size() || !std::holds_alternative<std::string>(values[table.date_column])) {
        return err(db::DbError::other("A row made for " + table.name + " has no business date"));
      }
      changes.made.push_back(std::move(values));
    }
    if (!changes.forgotten.empty() || !changes.made.empty()) out.push_back(std::move(changes));
  }
  TRY(tx.rollback());
  return out;
}

// One row a keeping writes to the file's kept tables: a kept row deleted by
// its rowid, or a row inserted.
struct RowWrite {
  const KeptTable* table;
  std::int64_t forgotten = 0;                   // when `made` is null
  const std::vector<db::Value>* made = nullptr;
};

// A part of one write: the rows [from, to) of a day, and whether the day
// turns fresh in it (its last rows are among them).
struct WritePart {
  const std::string* day;
  const std::vector<RowWrite>* rows;
  std::size_t from = 0;
  std::size_t to = 0;
  bool last = false;
};
using PlannedWrite = std::vector<WritePart>;

// Every statement of a part but its rows: the look at the day's mark, and
// on its last part the turn to fresh.
constexpr std::size_t kStatementsOfADay = 2;

// The days' rows cut into writes of at most `bound` statements each (at
// least kStatementsOfADay + 1): the days one after another in the order
// given, each in as few writes as it fits in, a day with more rows than
// one write holds over writes of its own, and each day turning fresh in the
// write that holds its last rows.
std::vector<PlannedWrite> plan_writes(const std::vector<std::pair<std::string, std::vector<RowWrite>>>& days,
                                      std::size_t bound) {
  bound = std::max(bound, kStatementsOfADay + 1);
  std::vector<PlannedWrite> out;
  PlannedWrite current;
  std::size_t used = 0;
  const auto flush = [&] {
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
    used = 0;
  };
  for (const auto& [day, rows] : days) {
    std::size_t from = 0;
    for (;;) {
      // Room for the look at the mark and one statement more.
      if (bound - used < kStatementsOfADay) flush();
      const std::size_t room = bound - used - 1;
      const std::size_t left = rows.size() - from;
      if (left + 1 <= room) {
        current.push_back({&day, &rows, from, rows.size(), true});
        used += left + kStatementsOfADay;
        break;
      }
      current.push_back({&day, &rows, from, from + room, false});
      from += room;
      flush();
    }
  }
  flush();
  return out;
}

// Writes one planned row on the write connection.
db::DbResult<void> write_row(db::Connection& conn, const std::string& day, const RowWrite& row) {
  if (row.made == nullptr) {
    auto forget = TRY(conn.prepare_cached(row.table->forget_sql));
    TRY(forget.bind_all(row.forgotten, day));
    TRY(forget.step());
    return {};
  }
  auto insert = TRY(conn.prepare_cached(row.table->insert_sql));
  for (std::size_t i = 0; i < row.made->size(); ++i) TRY(insert.bind(static_cast<int>(i) + 1, (*row.made)[i]));
  TRY(insert.step());
  return {};
}

// The families' changes per day, newest first (the ranges read most end
// near today), each day's deletions before its insertions; every day being
// kept is there, with no rows when its figures are none.
std::vector<std::pair<std::string, std::vector<RowWrite>>> writes_per_day(const std::vector<FamilyChanges>& found,
                                                                           const MarkedDays& marked) {
  std::map<std::string, std::vector<RowWrite>, std::greater<>> days;
  for (const auto& day : marked.every) days[day];
  for (const FamilyChanges& family : found) {
    for (const KeptTableChanges& table : family) {
      for (const auto& [id, day] : table.forgotten) days[day].push_back({table.table, id, nullptr});
    }
  }
  for (const FamilyChanges& family : found) {
    for (const KeptTableChanges& table : family) {
      for (const auto& row : table.made) {
        days[std::get<std::string>(row[table.table->date_column])].push_back({table.table, 0, &row});
      }
    }
  }
  return {std::make_move_iterator(days.begin()), std::make_move_iterator(days.end())};
}

// How a keeping's writes tell that a day is still theirs to write, and turn
// it fresh with its last rows; `variant` the present settings' variant
// its figures need, if they need one.
struct DayTurn {
  std::function<db::DbResult<bool>(db::Connection&, const std::string&)> held;
  std::function<db::DbResult<void>(db::Connection&, const std::string&)> turn;
  std::optional<std::int64_t> variant;
  WritePace pace = WritePace::at_once;
};

// Applies `writes` one write each, as the last step does for all the days
// at once: a day's rows go in only while it is held (no write met it since
// the figures were read, and no other keeping took it), and it turns fresh
// with its last rows; a day no longer held is left out of every later write
// (its rows written so far count for nothing, as the day is not fresh, and
// its next keeping deletes them with the rest). A change of the settings
// the figures need ends it, the days not yet fresh left stale.
Result<void> apply_writes(db::Database& db, const DayTurn& turn, const std::vector<PlannedWrite>& writes,
                          KeptInSteps& out) {
  std::unordered_set<std::string> dropped;
  for (const PlannedWrite& write : writes) {
    std::size_t statements = 0;
    std::chrono::microseconds hold{0};
    auto step = one_write<bool>(db, hold, [&](db::Connection& conn) -> db::DbResult<bool> {
      if (turn.variant && figure_settings(conn).variant() != *turn.variant) return false;
      for (const WritePart& part : write) {
        if (dropped.contains(*part.day)) continue;
        const bool held = TRY(turn.held(conn, *part.day));
        ++statements;
        if (!held) {
          dropped.insert(*part.day);
          continue;
        }
        for (std::size_t i = part.from; i < part.to; ++i) TRY(write_row(conn, *part.day, (*part.rows)[i]));
        statements += part.to - part.from;
        if (part.last) {
          TRY(turn.turn(conn, *part.day));
          ++statements;
        }
      }
      return true;
    });
    if (!step) return err(step.error());
    if (!*step) break;
    out.longest_write = std::max(out.longest_write, hold);
    out.most_statements_in_a_write = std::max(out.most_statements_in_a_write, statements);
    if (turn.pace == WritePace::beside_tills) std::this_thread::sleep_for(hold);
  }
  return {};
}

// Starts `work` on `threads` threads of their own, joined as the threads
// returned go; fewer when no more can be had, and runs it on the caller's
// thread when none can. Each call of `work` takes what is left to do.
std::vector<std::jthread> started_side_by_side(std::size_t threads, const std::function<void()>& work) {
  std::vector<std::jthread> workers;
  try {
    for (std::size_t n = 0; n < threads; ++n) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those started take the rest.
  }
  if (workers.empty()) work();
  return workers;
}

// Runs `work` as above, all joined before it returns.
void side_by_side(std::size_t threads, const std::function<void()>& work) { started_side_by_side(threads, work); }

// Finds what `families` change for the marked days, each on a connection
// of its own and every one before any is written (one that fails leaves
// the kept tables as they were), then writes it as `turn` has it.
Result<void> find_and_write(db::Database& db, const MarkedDays& marked, const std::vector<KeptTable>& tables,
                            std::span<const FigureFamily> families, const DayTurn& turn,
                            std::size_t statements_per_write, KeptInSteps& out) {
  std::vector<std::optional<db::DbResult<FamilyChanges>>> found(families.size());
  {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i = next++; i < families.size(); i = next++) {
        if (days_of(families[i], marked) == "[]") continue;
        found[i].emplace(changes_of_family(marked.file, tables, families[i], marked));
      }
    };
    side_by_side(std::min<std::size_t>(families.size(), std::max(1u, std::thread::hardware_concurrency())), work);
  }
  std::vector<FamilyChanges> changes;
  for (auto& family : found) {
    if (!family) continue;
    if (!*family) return err(family->error().text());
    changes.push_back(std::move(**family));
  }
  const auto per_day = writes_per_day(changes, marked);  // what the planned writes point into
  return apply_writes(db, turn, plan_writes(per_day, statements_per_write), out);
}

// The first write of a keeping side by side: its marks, and the kept
// tables that the families' connections stand in for.
template <class Marked>
struct Started {
  Marked marked;
  std::vector<KeptTable> tables;
};

template <class Marked, class Mark>
Result<Started<Marked>> start_keeping(db::Database& db, std::chrono::microseconds& longest, Mark&& mark) {
  return one_write<Started<Marked>>(db, longest, [&](db::Connection& conn) -> db::DbResult<Started<Marked>> {
    Started<Marked> s;
    s.marked = TRY(mark(conn));
    s.tables = TRY(kept_tables(conn));
    return s;
  });
}

// The days of `all_json` fresh now under `settings`, oldest first.
Result<std::vector<std::string>> fresh_of(db::Database& db, const FigureSettings& settings,
                                          const std::string& all_json) {
  return db.read([&](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto fresh = conn.query_column<std::string>(
        "SELECT business_date FROM report_fresh_days WHERE business_date IN (SELECT value FROM json_each(?1)) "
        "AND " TAVOLYN_FRESH_FOR " ORDER BY business_date",
        all_json, nullptr, settings.variant(), 0);
    if (!fresh) return err(fresh.error().text());
    return std::move(*fresh);
  });
}

}  // namespace

Result<KeptInSteps> keep_report_days_side_by_side(db::Database& db, const std::vector<std::string>& days,
                                                  std::span<const FigureFamily> families,
                                                  std::size_t statements_per_write, WritePace pace) {
  KeptInSteps out;
  if (days.empty()) return out;
  auto start = start_keeping<MarkedDays>(db, out.longest_write,
                                         [&](db::Connection& conn) { return mark_days_for_keeping(conn, days); });
  if (!start) return err(start.error());
  const MarkedDays& marked = start->marked;
  if (marked.every.empty()) {
    auto kept = fresh_of(db, marked.settings, json_array_of(days));
    if (!kept) return err(kept.error());
    out.kept = std::move(*kept);
    return out;
  }
  if (marked.file.empty()) {
    // A file no second connection can read (one in memory) has its figures
    // made on the write connection, one family per write, as in steps.
    for (const FigureFamily& family : families) {
      const std::string& of = days_of(family, marked);
      if (of == "[]") continue;
      auto step = one_write<bool>(db, out.longest_write, [&](db::Connection& conn) -> db::DbResult<bool> {
        TRY(family.refresh(conn, marked.settings, of));
        return true;
      });
      if (!step) return err(step.error());
    }
    auto kept = finish_keeping(db, out.longest_write, marked, json_array_of(days));
    if (!kept) return err(kept.error());
    out.kept = std::move(*kept);
    return out;
  }
  const DayTurn turn{
      [&](db::Connection& conn, const std::string& day) -> db::DbResult<bool> {
        return TRY(conn.query_optional<std::int64_t>("SELECT variant FROM report_fresh_days WHERE business_date = ?1",
                                                     day)) == marked.mark;
      },
      [&](db::Connection& conn, const std::string& day) -> db::DbResult<void> {
        TRY(conn.execute("UPDATE report_fresh_days SET variant = ?2 WHERE business_date = ?1 AND variant = ?3", day,
                         marked.settings.variant(), marked.mark));
        return {};
      },
      marked.settings.variant(), pace};
  if (auto written = find_and_write(db, marked, start->tables, families, turn, statements_per_write, out);
      !written) {
    return err(written.error());
  }
  auto kept = fresh_of(db, marked.settings, json_array_of(days));
  if (!kept) return err(kept.error());
  out.kept = std::move(*kept);
  return out;
}

FigureSettings tax_inclusive_twin(const FigureSettings& settings) {
  FigureSettings twin = settings;
  twin.prices_include_tax = 1 - settings.prices_include_tax;
  return twin;
}

db::DbResult<std::vector<std::string>> untwinned_order_days(db::Connection& conn) {
  const FigureSettings settings = figure_settings(conn);
  return conn.query_column<std::string>(
      "WITH RECURSIVE day(d) AS (SELECT MIN(business_date) FROM orders WHERE business_date IS NOT NULL "
      "UNION ALL SELECT (SELECT MIN(o.business_date) FROM orders o WHERE o.business_date > day.d) FROM day "
      "WHERE day.d IS NOT NULL) "
      "SELECT d FROM day JOIN report_fresh_days ON business_date = day.d WHERE " TAVOLYN_FRESH_FOR
      " AND NOT (" TAVOLYN_TAX_DAY_FRESH("", "?2") ") ORDER BY d",
      nullptr, tax_inclusive_twin(settings).variant(), settings.variant(), 0);
}

namespace {

// The twins' mark (bit 8 + the twin's variant) on each day of `all_json`
// kept under the present settings without its twin's tax figures: a write
// to a day deletes its row and the mark with it, and a day kept whole again
// meanwhile starts without it.
struct MarkedTwins {
  FigureSettings twin;
  std::vector<std::string> days;
  std::string json;
  std::string file;  // the file behind the write connection; empty in memory
};

db::DbResult<MarkedTwins> mark_twins(db::Connection& conn, const std::string& all_json) {
  MarkedTwins out;
  const FigureSettings settings = figure_settings(conn);
  out.twin = tax_inclusive_twin(settings);
  TRY(conn.execute("UPDATE report_fresh_days SET tax_variants = tax_variants | (1 << (8 + ?2)) WHERE "
                   "business_date IN (SELECT value FROM json_each(?1)) AND " TAVOLYN_FRESH_FOR
                   " AND NOT (" TAVOLYN_TAX_DAY_FRESH("", "?2") ")",
                   all_json, out.twin.variant(), settings.variant(), 0));
  out.days = TRY(conn.query_column<std::string>(
      "SELECT business_date FROM report_fresh_days WHERE business_date IN (SELECT value FROM json_each(?1)) "
      "AND (tax_variants >> (8 + ?2)) & 1 ORDER BY business_date",
      all_json, out.twin.variant()));
  out.json = json_array_of(out.days);
  const char* file = sqlite3_db_filename(conn.raw(), "main");
  if (file != nullptr) out.file = file;
  return out;
}

// A day whose twin's mark is still there: its twin figures are made.
db::DbResult<bool> twin_held(db::Connection& conn, const std::string& day, const FigureSettings& twin) {
  return TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM report_fresh_days WHERE business_date = ?1 AND "
                                          "(tax_variants >> (8 + ?2)) & 1",
                                          day, twin.variant())) > 0;
}

db::DbResult<void> turn_twins(db::Connection& conn, const std::string& days_json, const FigureSettings& twin) {
  TRY(conn.execute("UPDATE report_fresh_days SET tax_variants = (tax_variants & ~(1 << (8 + ?2))) | "
                   "(1 << ?2) WHERE business_date IN (SELECT value FROM json_each(?1)) AND "
                   "(tax_variants >> (8 + ?2)) & 1",
                   days_json, twin.variant()));
  return {};
}

}  // namespace

Result<KeptInSteps> keep_tax_inclusive_twins_in_steps(db::Database& db, const std::vector<std::string>& days) {
  KeptInSteps out;
  if (days.empty()) return out;
  const std::string all_json = json_array_of(days);
  MarkedTwins marked;
  // The mark goes in with the first family.
  bool first = true;
  for (const FigureFamily& family : figure_families()) {
    if (!family.per_variant) continue;
    auto step = one_write<bool>(db, out.longest_write, [&](db::Connection& conn) -> db::DbResult<bool> {
      if (first) marked = TRY(mark_twins(conn, all_json));
      if (!marked.days.empty()) TRY(family.refresh(conn, marked.twin, marked.json));
      return true;
    });
    if (!step) return err(step.error());
    first = false;
    if (marked.days.empty()) return out;
  }
  auto made = one_write<std::vector<std::string>>(
      db, out.longest_write, [&](db::Connection& conn) -> db::DbResult<std::vector<std::string>> {
        std::vector<std::string> still;
        for (const auto& day : marked.days) {
          if (TRY(twin_held(conn, day, marked.twin))) still.push_back(day);
        }
        TRY(turn_twins(conn, marked.json, marked.twin));
        return still;
      });
  if (!made) return err(made.error());
  out.kept = std::move(*made);
  return out;
}

Result<KeptInSteps> keep_tax_inclusive_twins_side_by_side(db::Database& db, const std::vector<std::string>& days,
                                                          std::size_t statements_per_write, WritePace pace) {
  KeptInSteps out;
  if (days.empty()) return out;
  const std::string all_json = json_array_of(days);
  auto start = start_keeping<MarkedTwins>(db, out.longest_write,
                                          [&](db::Connection& conn) { return mark_twins(conn, all_json); });
  if (!start) return err(start.error());
  const MarkedTwins& twins = start->marked;
  if (twins.days.empty()) return out;
  if (twins.file.empty()) {
    // No second connection can read a file in memory; the marks stay.
    auto in_steps = keep_tax_inclusive_twins_in_steps(db, days);
    if (in_steps) in_steps->longest_write = std::max(in_steps->longest_write, out.longest_write);
    return in_steps;
  }
  MarkedDays marked;
  marked.settings = twins.twin;
  marked.every = twins.days;
  marked.every_json = twins.json;
  marked.whole_json = "[]";
  marked.file = twins.file;
  std::vector<FigureFamily> families;
  for (const FigureFamily& family : figure_families()) {
    if (family.per_variant) families.push_back(family);
  }
  const DayTurn turn{
      [&](db::Connection& conn, const std::string& day) { return twin_held(conn, day, twins.twin); },
      [&](db::Connection& conn, const std::string& day) { return turn_twins(conn, json_array_of({day}), twins.twin); },
      std::nullopt, pace};
  if (auto written = find_and_write(db, marked, start->tables, families, turn, statements_per_write, out);
      !written) {
    return err(written.error());
  }
  auto kept = db.read([&](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto made = conn.query_column<std::string>(
        "SELECT business_date FROM report_fresh_days WHERE business_date IN (SELECT value FROM json_each(?1)) "
        "AND " TAVOLYN_TAX_DAY_FRESH("", "?2") " ORDER BY business_date",
        twins.json, twins.twin.variant());
    if (!made) return err(made.error().text());
    return std::move(*made);
  });
  if (!kept) return err(kept.error());
  out.kept = std::move(*kept);
  return out;
}

Result<KeptInSteps> keep_imported_history(db::Database& db) {
  auto gathered = db.run([](db::LockedConnection& locked) -> Result<std::size_t> {
    auto tables = db::gather_needed_statistics(*locked);
    if (!tables) return err(tables.error().text());
    return *tables;
  });
  if (!gathered) return err(gathered.error());
  auto days = read_unkept_order_days(db);
  if (!days) return err(days.error());
  return keep_report_days_side_by_side(db, *days);
}

void keep_imported_history_logged(db::Database& db) {
  const auto started = std::chrono::steady_clock::now();
  auto kept = keep_imported_history(db);
  if (!kept) {
    log::get(kLog)->warn("Imported days left to the report refresher: {}", kept.error());
    return;
  }
  log::get(kLog)->info("Kept the report figures of {} imported days in {} ms (longest write {} ms)", kept->kept.size(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                           .count(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(kept->longest_write).count());
}

Result<KeptInSteps> keep_stale_days_at_opening(db::Database& db) {
  auto days = read_unkept_order_days(db);
  if (!days) return err(days.error());
  if (days->size() < kManyStaleDaysAtOpening) return KeptInSteps{};
  if (days->size() > kDaysKeptAtOpening) {
    days->erase(days->begin(), days->end() - static_cast<std::ptrdiff_t>(kDaysKeptAtOpening));
  }
  return keep_report_days_side_by_side(db, *days);
}

Result<bool> keep_report_day_in_steps(db::Database& db, const std::string& day) {
  auto kept = TRY(keep_report_days_in_steps(db, {day}));
  return !kept.kept.empty();
}

namespace {

// A connection on which families find the figures of stale days: the file
// is attached read-only as "kept", its crew's gathering database as
// "found_rows", and a TEMP stand-in of each kept table takes the families'
// writes (a TEMP table hides the others of its name from unqualified
// statements).
struct Finder {
  db::Connection conn;
};

// The memory database that every finder of a crew adds its rows found to
// (a table "found_" + name for each kept table written), one finder at a
// time while the others go on finding: gathering them after the last had
// finished took a tenth of a report's read. A reader reads them by
// attaching `uri`, as long as a connection has it open.
struct Gathered {
  db::Connection conn;  // keeps it in being until a reader has it attached
  std::string uri;
  std::mutex adding;
  std::vector<bool> found_in;  // per kept table, whether it holds rows found; under `adding`
};

// `file` as a URI, with the characters a URI gives a meaning escaped.
std::string file_uri(const std::string& file) {
  std::string out = "file:";
  for (const char c : file) {
    if (c == '%' || c == '?' || c == '#') {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// The gathering database of a crew, in memory and shared by name.
db::DbResult<std::unique_ptr<Gathered>> gathering_database() {
  static std::atomic<std::uint64_t> made{0};
  auto gathered = std::make_unique<Gathered>();
  gathered->uri = "file:/tavolyn-found-" + std::to_string(++made) + "?vfs=memdb";
  gathered->conn = TRY(db::Connection::open(gathered->uri, db::OpenMode::ReadWriteCreate));
  // What is found is made again from the file if anything fails: nothing to journal.
  TRY(gathered->conn.execute_batch("PRAGMA main.journal_mode = OFF"));
  return gathered;
}

// A finder's connection, its stand-ins still to be added: the file and
// the crew's gathering database attached.
db::DbResult<Finder> finder_connection(const std::string& file, Gathered& gathered) {
  Finder finder{TRY(db::Connection::open(":memory:", db::OpenMode::ReadWriteCreate))};
  db::Connection& conn = finder.conn;
  // The file through the process's own file system, not the memory one of the gathered rows.
  const sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
  TRY(conn.execute("ATTACH ?1 AS kept", file_uri(file) + "?mode=ro&vfs=" + files->zName));
  // Reading its schema meets no finder adding rows, which would answer busy.
  const std::lock_guard adding(gathered.adding);
  TRY(conn.execute("ATTACH ?1 AS found_rows", gathered.uri));
  TRY(conn.execute_batch("PRAGMA found_rows.journal_mode = OFF"));
  return finder;
}

// The rows of `from` (a table of `table`'s columns) added on `conn` to the
// gathered rows of `table`, whose table is made by the first rows it
// takes. Called under `gathered.adding`.
db::DbResult<void> add_found_rows(db::Connection& conn, Gathered& gathered, const std::vector<KeptTable>& tables,
                                  std::size_t table, const std::string& from) {
  const std::string rows = "found_rows." + db::quote_identifier("found_" + tables[table].name);
  const std::string& columns = tables[table].columns;
  TRY(conn.execute_batch(gathered.found_in[table]
                             ? "INSERT INTO " + rows + " (" + columns + ") SELECT " + columns + " FROM " + from
                             : "CREATE TABLE " + rows + " AS SELECT " + columns + " FROM " + from));
  gathered.found_in[table] = true;
  return {};
}

// The maker of a family's rows, or of a part of them (FigureFamily).
using RefreshFigures = db::DbResult<void> (*)(db::Connection& conn, const FigureSettings& settings,
                                              const std::string& days_json);

// What `refresh` makes for the days of `days_json` under `settings`, read in
// one read transaction of the file and added to the gathered rows, which
// no other finder writes meanwhile; the stand-ins are left empty again.
db::DbResult<void> find_by(Finder& finder, Gathered& gathered, const std::vector<KeptTable>& tables,
                           RefreshFigures refresh, const FigureSettings& settings, const std::string& days_json) {
  db::Connection& conn = finder.conn;
  std::vector<std::size_t> made;
  {
    auto tx = TRY(conn.transaction());
    TRY(refresh(conn, settings, days_json));
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const std::string name = db::quote_identifier(tables[i].name);
      if (TRY(conn.query_one<bool>("SELECT EXISTS (SELECT 1 FROM temp." + name + ")"))) made.push_back(i);
    }
    std::unique_lock<std::mutex> adding;
    if (!made.empty()) adding = std::unique_lock(gathered.adding);
    for (const std::size_t i : made) {
      TRY(add_found_rows(conn, gathered, tables, i, "temp." + db::quote_identifier(tables[i].name)));
    }
    TRY(tx.commit());
  }
  for (const std::size_t i : made) {
    TRY(conn.execute_batch("DELETE FROM temp." + db::quote_identifier(tables[i].name)));
  }
  return {};
}

// One family's figures, or a part of them, for a run of the stale days.
struct FindJob {
  RefreshFigures refresh;
  std::string days_json;
};

// The jobs for `reads` over `stale`: each family's days cut into runs, so
// that the slowest family spreads over the cores too, none shorter than
// about half a month: each run pays for a connection of its own and its
// statements' set-up, 3-5 ms, which a month of a busy restaurant's rows
// hardly repays (a year is cut into as many runs as there are cores).
std::size_t runs_of(std::size_t stale_days, std::size_t cores) {
  constexpr std::size_t kFewestDaysInARun = 16;
  return std::max<std::size_t>(1, std::min(cores, stale_days / kFewestDaysInARun));
}

// What a report that reads `reads` has found of the family at `index`: the
// whole family, the part of it named alone, or nothing.
RefreshFigures finds_by(const FigureFamily& family, std::size_t index, FigureKind kind, FamilySet reads) {
  if (family.kind != kind) return nullptr;
  if ((reads & (FamilySet{1} << index)) != 0) return family.refresh;
  if ((reads & family.part) != 0) return family.refresh_part;
  return nullptr;
}

// The first and last business dates of any order, as they sort: "" for
// both when there are none.
struct OrderDates {
  std::string first;
  std::string last;
};

// Each a seek of the index on business dates.
db::DbResult<OrderDates> order_dates(db::Connection& conn) {
  auto first = TRY(conn.query_one<std::optional<std::string>>("SELECT MIN(business_date) FROM orders"));
  auto last = TRY(conn.query_one<std::optional<std::string>>("SELECT MAX(business_date) FROM orders"));
  return OrderDates{first.value_or(""), last.value_or("")};
}

// The jobs for `reads` over `stale`. Only the days between the first and
// the last order's date are cut into runs: a range reaching far before the
// first order (a comparison's earlier periods) would otherwise give half
// the runs nothing to sum and the other half twice their share. The days
// outside go to one run of their own per family, which finds nothing fast.
std::vector<FindJob> find_jobs(const std::vector<std::string>& stale, const OrderDates& orders, FigureKind kind,
                               FamilySet reads, std::size_t cores) {
  std::vector<std::string> inside, outside;
  for (const auto& day : stale) {
    (!orders.first.empty() && day >= orders.first && day <= orders.last ? inside : outside).push_back(day);
  }
  const std::span<const FigureFamily> families = figure_families();
  const std::size_t runs = runs_of(inside.size(), cores);
  std::vector<FindJob> jobs;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const RefreshFigures refresh = finds_by(families[i], i, kind, reads);
    if (refresh == nullptr) continue;
    for (std::size_t r = 0; r < runs; ++r) {
      const auto from = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() * r / runs);
      const auto to = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() * (r + 1) / runs);
      if (from != to) jobs.push_back({refresh, json_array_of(std::vector<std::string>(from, to))});
    }
    if (!outside.empty()) jobs.push_back({refresh, json_array_of(outside)});
  }
  return jobs;
}

// How many jobs find_jobs gives for `stale_days` days, without making them
// or reading the orders' dates: the runs as though every day had orders,
// which a crew's threads are counted by (a run of the days outside the
// orders' dates is cheap, taken by a thread after another).
std::size_t find_job_count(std::size_t stale_days, FigureKind kind, FamilySet reads, std::size_t cores) {
  if (stale_days == 0) return 0;
  const std::span<const FigureFamily> families = figure_families();
  std::size_t reading = 0;
  for (std::size_t i = 0; i < families.size(); ++i) reading += finds_by(families[i], i, kind, reads) != nullptr ? 1 : 0;
  return reading * runs_of(stale_days, cores);
}

// What a crew found: the rows in `gathered`, and the finders, to be
// closed once a reader has those attached.
struct Found {
  std::unique_ptr<Gathered> gathered;
  std::vector<Finder> finders;
};

// Finders that open (each reads the file's whole schema, a few ms) while
// the caller names the stale days on a connection of its own, then run the
// jobs it hands them in `run`, each thread on a finder of its own. The
// threads are joined in `run`, or as the crew goes when `run` was never
// called.
class FindingCrew {
 public:
  FindingCrew(std::string file, std::size_t threads) : file_(std::move(file)) {
    auto gathered = gathering_database();
    if (!gathered) {
      failed_ = gathered.error();
      return;
    }
    gathered_ = std::move(*gathered);
    try {
      for (std::size_t n = 0; n < threads; ++n) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for: those started take the rest.
    }
  }
  ~FindingCrew() {
    hand_over(nullptr, nullptr, nullptr);
    workers_.clear();
  }
  FindingCrew(const FindingCrew&) = delete;
  FindingCrew& operator=(const FindingCrew&) = delete;

  // Runs `jobs` and returns what they found. Errors: the first failure's text.
  db::DbResult<Found> run(const std::vector<KeptTable>& tables, const std::vector<FindJob>& jobs,
                          const FigureSettings& settings) {
    if (failed_) return err(*failed_);
    done_.assign(jobs.size(), 0);
    gathered_->found_in.assign(tables.size(), false);
    hand_over(&tables, &jobs, &settings);
    // None could be started: this thread does it all.
    if (workers_.empty() && !jobs.empty()) work();
    workers_.clear();
    if (failed_) return err(*failed_);
    if (std::find(done_.begin(), done_.end(), 0) != done_.end()) {
      return err(db::DbError::other("a run of stale days was not found"));
    }
    return Found{std::move(gathered_), std::move(finders_)};
  }

 private:
  // The jobs for the threads; none sends them home.
  void hand_over(const std::vector<KeptTable>* tables, const std::vector<FindJob>* jobs,
                 const FigureSettings* settings) {
    {
      const std::lock_guard lock(mutex_);
      if (handed_over_) return;
      tables_ = tables;
      jobs_ = jobs;
      settings_ = settings;
      handed_over_ = true;
    }
    handed_.notify_all();
  }

  void fail(const db::DbError& e) {
    const std::lock_guard lock(mutex_);
    if (!failed_) failed_ = e;
    next_ = jobs_->size();
  }

  void work() {
    auto finder = finder_connection(file_, *gathered_);
    {
      std::unique_lock lock(mutex_);
      handed_.wait(lock, [this] { return handed_over_; });
    }
    if (jobs_ == nullptr) return;
    if (!finder) return fail(finder.error());
    if (next_ < jobs_->size()) {
      if (auto r = add_stand_ins(finder->conn, *tables_); !r) return fail(r.error());
    }
    for (std::size_t i = next_++; i < jobs_->size(); i = next_++) {
      const FindJob& job = (*jobs_)[i];
      if (auto r = find_by(*finder, *gathered_, *tables_, job.refresh, *settings_, job.days_json); !r) {
        return fail(r.error());
      }
      done_[i] = 1;
    }
    const std::lock_guard lock(mutex_);
    finders_.push_back(std::move(*finder));
  }

  std::string file_;
  std::mutex mutex_;
  std::condition_variable handed_;
  bool handed_over_ = false;
  const std::vector<KeptTable>* tables_ = nullptr;
  const std::vector<FindJob>* jobs_ = nullptr;
  const FigureSettings* settings_ = nullptr;
  std::atomic<std::size_t> next_{0};
  // One byte per job, not std::vector<bool>'s bits: threads set them side by side.
  std::vector<std::uint8_t> done_;
  std::optional<db::DbError> failed_;
  std::unique_ptr<Gathered> gathered_;
  std::vector<Finder> finders_;
  std::vector<std::jthread> workers_;  // last, so that they are joined first
};

// The found rows shown on `conn`, inside its read transaction, through TEMP
// views that show them as kept: each kept table as the file's rows of the
// days not found and the rows found, and a TEMP report_fresh_days with the
// days found fresh under the present settings' variant. The rows stay in the
// gathering database, attached as "found_rows" while `conn` is open.
db::DbResult<void> show_found(db::Connection& conn, const std::vector<KeptTable>& tables, const Gathered* found,
                              const FigureDays& days, const std::string& start, const std::string& end) {
  TRY(conn.execute_batch("PRAGMA temp_store = MEMORY;"
                         "CREATE TEMP TABLE found_days (day TEXT PRIMARY KEY) WITHOUT ROWID"));
  {
    auto insert = TRY(conn.prepare("INSERT INTO temp.found_days (day) VALUES (?1)"));
    for (const auto& day : days.stale) {
      TRY(insert.bind_all(day));
      TRY(insert.step());
      TRY(insert.reset());
    }
  }
  if (found != nullptr) TRY(conn.execute("ATTACH ?1 AS found_rows", found->uri));
  // The statements count only rows of the range's fresh days: where all of
  // them were found, a table found shows its rows found alone, which the
  // planner reads in place instead of copying both parts aside first.
  const bool kept_days_left = TRY(conn.query_one<bool>(
      "SELECT EXISTS (SELECT 1 FROM main.report_fresh_days WHERE business_date BETWEEN ?1 AND ?2 AND business_date "
      "NOT IN (SELECT day FROM temp.found_days))",
      start, end));
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const KeptTable& table = tables[i];
    const std::string name = db::quote_identifier(table.name);
    const std::string of_kept_days = "SELECT " + table.columns + " FROM main." + name +
                                     " WHERE business_date NOT IN (SELECT day FROM temp.found_days)";
    std::string view = "CREATE TEMP VIEW " + name + " AS ";
    if (found != nullptr && found->found_in[i]) {
      const std::string of_found = "SELECT " + table.columns + " FROM found_rows." +
                                   db::quote_identifier("found_" + table.name);
      view += kept_days_left ? of_kept_days + " UNION ALL " + of_found : of_found;
    } else {
      view += of_kept_days;
    }
    TRY(conn.execute_batch(view));
  }
  // A table, not a view: the reports join each figure row to its day, which
  // a view of two parts would scan whole for every row.
  return conn.execute_batch(
      "CREATE TEMP TABLE report_fresh_days (business_date TEXT PRIMARY KEY, variant INTEGER NOT NULL, "
      "tax_variants INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID; "
      "INSERT INTO temp.report_fresh_days (business_date, variant, tax_variants) SELECT business_date, variant, "
      "tax_variants FROM main.report_fresh_days WHERE business_date NOT IN (SELECT day FROM temp.found_days) "
      "UNION ALL SELECT day, " + std::to_string(days.settings.variant()) + ", 0 FROM temp.found_days");
}

// Finders being closed on threads of their own, joined before the finders go.
struct ClosingFinders {
  std::vector<Finder> finders;
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> closers;  // last, so that they are joined first
};

// What found the rows closed side by side, beginning now. Closing a finder
// frees its schema and caches (the rows gathered stay while a connection
// has them attached), which is no reason for a report to wait.
std::shared_ptr<const void> closing_side_by_side(Found found, std::size_t cores) {
  auto closing = std::make_shared<ClosingFinders>();
  closing->finders = std::move(found.finders);
  closing->finders.push_back(Finder{std::move(found.gathered->conn)});
  ClosingFinders& c = *closing;
  c.closers = started_side_by_side(std::min(c.finders.size(), cores), [&c] {
    for (std::size_t i = c.next++; i < c.finders.size(); i = c.next++) c.finders[i].conn = db::Connection{};
  });
  return closing;
}

// The stale days of the range named again on a connection of its own to
// `file`, their figures of `reads` found side by side on up to `threads`
// finders and shown there as kept. Errors: the database's text.
Result<FigureDays> find_stale_figures(const std::string& file, const std::string& start, const std::string& end,
                                      FigureKind kind, FamilySet reads, std::size_t threads) {
  FindingCrew crew(file, threads);
  auto opened = db::Connection::open(file, db::OpenMode::ReadOnly);
  if (!opened) return err(opened.error().text());
  auto conn = std::make_shared<db::Connection>(std::move(*opened));
  if (auto r = conn->set_busy_timeout(db::kBusyTimeoutMs); !r) return err(r.error().text());
  // Its read transaction lasts as long as the connection: the days and the
  // kept rows it shows are of one moment.
  if (auto r = conn->execute_batch("BEGIN"); !r) return err(r.error().text());
  FigureDays days = TRY(days_of_range(*conn, start, end, kind));
  auto tables = kept_tables(*conn);
  if (!tables) return err(tables.error().text());
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  auto orders = order_dates(*conn);
  if (!orders) return err(orders.error().text());
  const auto jobs = find_jobs(days.stale, *orders, kind, reads, cores);
  auto found = crew.run(*tables, jobs, days.settings);
  if (!found) return err(found.error().text());
  // Once attached to `conn`, the gathered rows stay in memory as long as it is open.
  if (auto r = show_found(*conn, *tables, found->gathered.get(), days, start, end); !r) {
    return err(r.error().text());
  }
  days.closing = closing_side_by_side(std::move(*found), cores);
  days.stale_json = "[]";
  days.found = std::move(conn);
  return days;
}

}  // namespace

namespace {
std::atomic<std::size_t> found_from{kStaleDaysFoundSideBySide};
}  // namespace

std::size_t stale_days_found_from() { return found_from.load(std::memory_order_relaxed); }
void find_stale_days_from(std::size_t days) { found_from.store(days, std::memory_order_relaxed); }

Result<FigureDays> figure_days(db::Connection& conn, const std::string& start, const std::string& end,
                               FigureKind kind, FamilySet reads) {
  FigureDays days = TRY(days_of_range(conn, start, end, kind));
  if (reads == 0 || days.stale.empty() || days.stale.size() < stale_days_found_from()) return days;
  const char* file = sqlite3_db_filename(conn.raw(), "main");
  // A file in memory has no second connection to find them on.
  if (file == nullptr || *file == '\0') return days;
  // As many finders as the days named here give jobs; the refresher may keep
  // some before they are named again, which leaves a finder idle at most.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min(cores, find_job_count(days.stale.size(), kind, reads, cores));
  auto found = find_stale_figures(file, start, end, kind, reads, threads);
  if (!found) {
    log::get(kLog)->warn("Summing {} stale days of a report from their rows: finding their figures failed: {}",
                         days.stale.size(), found.error());
    return days;
  }
  return std::move(*found);
}

namespace figures {

db::DbResult<void> run_day_statements(db::Connection& conn, std::initializer_list<const char*> statements,
                                      const std::string& days_json) {
  for (const char* statement : statements) TRY(conn.execute(statement, nullptr, nullptr, nullptr, days_json));
  return {};
}

}  // namespace figures

ReportDayRefresher::ReportDayRefresher(std::shared_ptr<db::Database> db, std::chrono::milliseconds rescan_every,
                                       std::size_t days_per_batch, SettingsTwins twins,
                                       std::chrono::milliseconds statistics_every)
    : db_(std::move(db)),
      rescan_every_(rescan_every),
      statistics_every_(statistics_every),
      days_per_batch_(std::max<std::size_t>(days_per_batch, 1)),
      twins_(twins),
      thread_([this] { work(); }) {}

ReportDayRefresher::~ReportDayRefresher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReportDayRefresher::refresh_later(std::vector<std::string> business_dates) {
  {
    std::lock_guard lock(mutex_);
    for (auto& date : business_dates) pending_.insert(std::move(date));
  }
  wake_.notify_one();
}

void ReportDayRefresher::take_unkept_days() {
  auto unkept = read_unkept_order_days(*db_);
  if (unkept) {
    refresh_later(std::move(*unkept));
  } else {
    log::get(kLog)->warn("Failed to list the days without report figures: {}", unkept.error());
  }
  if (twins_ == SettingsTwins::skip) return;
  auto untwinned = db_->read([](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto days = untwinned_order_days(conn);
    if (!days) return err(days.error().text());
    return std::move(*days);
  });
  if (!untwinned) {
    log::get(kLog)->warn("Failed to list the days without their twin tax figures: {}", untwinned.error());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    untwinned_ = {untwinned->begin(), untwinned->end()};
  }
  wake_.notify_one();
}

std::chrono::microseconds ReportDayRefresher::longest_write() const {
  std::lock_guard lock(mutex_);
  return longest_write_;
}

void ReportDayRefresher::keep_statistics() {
  auto gathered = db::gather_needed_statistics_in_steps(*db_);
  if (!gathered) {
    log::get(kLog)->warn("Failed to gather the planner's statistics: {}", gathered.error());
    return;
  }
  if (!gathered->tables.empty()) {
    log::get(kLog)->info("Gathered the planner's statistics of {} tables (longest write {} us)",
                         gathered->tables.size(), gathered->longest_write.count());
  }
  std::lock_guard lock(mutex_);
  longest_write_ = std::max(longest_write_, gathered->longest_write);
}

void ReportDayRefresher::work() {
  take_unkept_days();
  auto next_scan = std::chrono::steady_clock::now() + rescan_every_;
  auto next_statistics = std::chrono::steady_clock::now() + statistics_every_;
  // Days per round: doubled while a round's longest write stays well inside
  // the budget, halved when one went over it, so that the busy days of a
  // year go a few at a time and the quiet ones many at a time. Figures
  // found side by side have their writes cut to size whatever the days, so
  // they go as many at a time as a round takes; on a file in memory the
  // twins, made in steps, go at most kTwinDaysPerBatch at a time.
  std::size_t round = 1;
  std::size_t twin_round = 1;
  const std::size_t most_twins = std::min(days_per_batch_, kTwinDaysPerBatch);
  for (;;) {
    std::vector<std::string> batch;
    // The twins wait until no day waits to be kept at all.
    bool twins = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_until(lock, next_scan, [&] { return stopping_ || !pending_.empty() || !untwinned_.empty(); });
      if (stopping_) return;
      twins = pending_.empty();
      auto& from = twins ? untwinned_ : pending_;
      const std::size_t size = twins ? twin_round : round;
      while (!from.empty() && batch.size() < size) batch.push_back(from.extract(std::prev(from.end())).value());
    }
    if (std::chrono::steady_clock::now() >= next_scan) {
      take_unkept_days();
      next_scan = std::chrono::steady_clock::now() + rescan_every_;
    }
    if (std::chrono::steady_clock::now() >= next_statistics) {
      keep_statistics();
      next_statistics = std::chrono::steady_clock::now() + statistics_every_;
    }
    if (batch.empty()) continue;
    auto done = twins ? keep_tax_inclusive_twins_side_by_side(*db_, batch, kStatementsPerWrite, WritePace::beside_tills)
                      : keep_report_days_side_by_side(*db_, batch, figure_families(), kStatementsPerWrite,
                                                      WritePace::beside_tills);
    if (done) {
      std::size_t& size = twins ? twin_round : round;
      const std::size_t most = twins ? most_twins : days_per_batch_;
      if (done->most_statements_in_a_write > 0) {
        size = days_per_batch_;
      } else if (done->longest_write > kRefreshWriteBudget) {
        size = std::max<std::size_t>(size / 2, 1);
      } else if (done->longest_write * 2 < kRefreshWriteBudget && batch.size() == size) {
        size = std::min(size * 2, most);
      }
    } else {
      // The days stay stale, and reports stay right: the next read or scan
      // that meets them hands them over again.
      log::get(kLog)->warn("Failed to refresh report figures: {}", done.error());
    }
    std::unique_lock lock(mutex_);
    if (done) longest_write_ = std::max(longest_write_, done->longest_write);
    if (wake_.wait_for(lock, kPauseBetweenBatches, [&] { return stopping_; })) return;
  }
}

}  // namespace tavolyn::reports
