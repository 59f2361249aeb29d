#pragma once
// Figures of the range reports kept per business date, so that a report on
// a year sums a few thousand kept rows instead of joining a year of lines.
//
// A day's kept figures count only while report_fresh_days holds the day:
// the tax figures, which the settings change, under the present settings'
// variant (the day's own, or one of the further variants it names in
// tax_variants); the others under any variant (a day being kept holds a
// negative mark, which counts for none). Triggers on the rows they are made of
// delete that row in the writer's own transaction (db/migrations_second_pass.cpp).
// A change of the tax-inclusive setting or the aggregator rule therefore
// leaves every report but the tax reports on its kept figures, and the tax
// reports too on the days whose figures of the new variant the host's
// refresher had made beforehand.
// A range report therefore sums, in one read transaction, the kept figures of
// its fresh days and the raw rows of every other day of the range (one day of
// raw rows is about a millisecond), and is right at every moment; a range
// with many stale days has their figures found side by side instead
// (figure_days).
//
// Statements of a report's figures use one layout of parameters:
//   ?1, ?2  the range's first and last business date
//   ?3      the report's first own parameter (NULL when it has none)
//   ?4      the days to read from the raw rows, as a JSON array of dates
//   ?5      the variant of the present settings (0 or more)
//   ?6...   the report's further parameters
// `TAVOLYN_RAW_FROM(table, alias)` is the raw part's rows of those days.
//
// Reads never write figures. Stale days are recomputed at a day's close, on
// the write side; by the host's ReportDayRefresh after a read met them or
// its next look for unkept days found them (a few seconds after the change
// that made them stale), found on read connections and written in short
// writes; and, after an opening that left many stale, before its first answer.
//
// Thread safety: the functions take the caller's connection; the refresher
// may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "commands/kit/services.hpp"
#include "commands/reports/sale_figures.hpp"
#include "records/orders/merged_away.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"

// The days drive the loop (CROSS JOIN keeps that order): left to itself the
// planner may walk every order of the file in id order to feed a window
// partitioned by order.
#define TAVOLYN_RAW_FROM(table, alias) \
  "json_each(?4) AS raw_day CROSS JOIN " table " " alias " ON " alias ".business_date = raw_day.value"
// The kept rows of `table` for the fresh days of the range; the table is
// named `f` in the statement. The figures of a family that no setting
// changes, kept under these settings or any others:
#define TAVOLYN_FRESH_FIGURES(table)                                                                       \
  table " f JOIN report_fresh_days d ON d.business_date = f.business_date AND (d.variant = ?5 OR "        \
        "d.variant >= 0) WHERE f.business_date BETWEEN ?1 AND ?2"
// Whether a row of report_fresh_days (its columns prefixed by `row`) holds
// the tax figures of the variant `v`: the day's own, or one of the further
// variants it made since its last write.
#define TAVOLYN_TAX_DAY_FRESH(row, v) \
  row "variant >= 0 AND (" row "variant = " v " OR (" row "tax_variants >> " v ") & 1)"
// The tax figures, kept under these settings:
#define TAVOLYN_FRESH_TAX_FIGURES(table)                                                                   \
  table " f JOIN report_fresh_days d ON d.business_date = f.business_date AND "                           \
        TAVOLYN_TAX_DAY_FRESH("d.", "?5") " WHERE f.business_date BETWEEN ?1 AND ?2"
// Of those, the tables that keep a day's rows per variant:
#define TAVOLYN_FRESH_VARIANT_FIGURES(table) TAVOLYN_FRESH_TAX_FIGURES(table) " AND f.variant = ?5"

// A sale's lines per business date, order type and menu item, for the item
// reports, the sales report's categories and the food cost reports. The
// menu's names, categories and recipes are read with the report, so a menu
// change needs no new figures. The food cost reports count lines and value
// them at quantity x unit price, with the unit food cost stored on each line.
#define TAVOLYN_DAY_ITEMS                                                                                   \
  "SELECT o.business_date AS day, o.order_type, oi.item_id, SUM(oi.quantity) AS quantity, "               \
  "SUM(oi.total_price) AS revenue, SUM(oi.unit_price) AS price_sum, COUNT(oi.unit_price) AS priced_lines, " \
  "MAX(COALESCE(oi.is_liquor, 0)) AS liquor, COUNT(oi.id) AS line_count, "                                  \
  "SUM(oi.quantity * oi.unit_price) AS unit_revenue, "                                                      \
  "SUM(oi.quantity * COALESCE(oi.food_cost, 0)) AS stored_cost FROM " TAVOLYN_RAW_FROM("orders", "o")       \
  " JOIN order_items oi ON oi.order_id = o.id WHERE " TAVOLYN_SETTLED("o.") " "                             \
  "GROUP BY o.business_date, o.order_type, oi.item_id"
// The common table `figures` of those rows over the range.
#define TAVOLYN_ITEM_FIGURES                                                                                \
  "figures AS (SELECT f.order_type, f.item_id, f.quantity, f.revenue, f.price_sum, f.priced_lines, "      \
  "f.liquor FROM " TAVOLYN_FRESH_FIGURES("report_day_items") " UNION ALL SELECT order_type, item_id, "      \
  "quantity, revenue, price_sum, priced_lines, liquor FROM (" TAVOLYN_DAY_ITEMS ")) "

// The orders per business date, order type and payment mode, for the sales
// reports (on screen and printed) and the sales comparison, summing the
// sale figures every report sums (commands/reports/sale_figures.hpp).
// A sum over the status groups below that are sales.
#define TAVOLYN_SALE_SUM(X) "SUM(CASE WHEN sale_status IN ('completed', 'paid') THEN " X " END) AS " X
// The orders are summed per status first, in the order of the index that
// holds every column summed (business date, status, order type, payment
// mode, ...), which days named through IN keep (a join from the days' list
// would not): summed per order type and payment mode at once, a year's
// orders were sorted first, more than half of the time it took. Only the
// few groups of each day are then sorted. An order counts under its day's
// status (TAVOLYN_DAY_STATUS), which reads further only for a cancelled one;
// one merged into another is no order of the day at all, nor a cancellation,
// and is kept apart as merged (records/orders/merged_away.hpp).
// The subtotal is before the lines' own discounts, as the Z's, so that the
// subtotal less every discount, with charges, tax and round-off, is the gross.
#define TAVOLYN_DAY_ORDERS                                                                                          \
  "SELECT day, order_type, payment_mode, SUM(CASE WHEN sale_status <> 'merged' THEN n ELSE 0 END) AS "      \
  "all_orders, "                                                                                             \
  "SUM(CASE WHEN sale_status IN ('completed', 'paid', 'cancelled') THEN n ELSE 0 END) AS total_orders, "   \
  "SUM(CASE WHEN sale_status IN ('completed', 'paid') THEN n ELSE 0 END) AS completed_orders, "            \
  "SUM(CASE WHEN sale_status = 'cancelled' THEN n ELSE 0 END) AS cancelled_orders, "                        \
  TAVOLYN_SALE_SUM("gross_sales") ", "                                                                \
  TAVOLYN_SALE_SUM("listed_subtotal") ", " TAVOLYN_SALE_SUM("discounts") ", "                                \
  TAVOLYN_SALE_SUM("manual_discounts") ", " TAVOLYN_SALE_SUM("offer_discounts") ", "                  \
  TAVOLYN_SALE_SUM("tax_collected") ", " TAVOLYN_SALE_SUM("service_charge") ", "                      \
  TAVOLYN_SALE_SUM("packaging_charge") ", " TAVOLYN_SALE_SUM("vat_collected") ", "                    \
  TAVOLYN_SALE_SUM("food_subtotal") ", " TAVOLYN_SALE_SUM("liquor_subtotal") ", "                     \
  TAVOLYN_SALE_SUM("grand_total") ", SUM(CASE WHEN sale_status = 'merged' THEN n ELSE 0 END) AS "          \
  "merged_orders FROM (SELECT business_date AS day, CASE WHEN " TAVOLYN_MERGED_AWAY("o.") " THEN 'merged' "  \
  "ELSE " TAVOLYN_DAY_STATUS("o.") " END AS sale_status, order_type, "                                        \
  "payment_mode, COUNT(*) AS n, SUM(" TAVOLYN_SALE_GROSS("o.", TAVOLYN_LINE_DISCOUNTS("o.")) ") AS "          \
  "gross_sales, SUM(subtotal + " TAVOLYN_LINE_DISCOUNTS("o.") ") AS listed_subtotal, "                              \
  "SUM(" TAVOLYN_SALE_DISCOUNT("o.", TAVOLYN_LINE_DISCOUNTS("o.")) ") AS discounts, "                       \
  "SUM(" TAVOLYN_SALE_MANUAL_DISCOUNT("o.", TAVOLYN_LINE_DISCOUNTS("o.")) ") AS manual_discounts, "          \
  "SUM(" TAVOLYN_SALE_OFFER_DISCOUNT("o.") ") AS offer_discounts, "                                          \
  "SUM(tax_amount) AS tax_collected, SUM(service_charge) AS service_charge, "                               \
  "SUM(packaging_charge) AS packaging_charge, SUM(COALESCE(vat_amount, 0)) AS vat_collected, "              \
  "SUM(COALESCE(food_subtotal, 0) + " TAVOLYN_LINE_DISCOUNTS("o.") " - " TAVOLYN_LIQUOR_LINE_DISCOUNTS("o.")     \
  ") AS food_subtotal, SUM(COALESCE(liquor_subtotal, 0) + " TAVOLYN_LIQUOR_LINE_DISCOUNTS("o.") ") AS "            \
  "liquor_subtotal, SUM(grand_total) AS grand_total FROM orders o WHERE o.business_date IN (SELECT value FROM "  \
  "json_each(?4)) GROUP BY business_date, sale_status, order_type, payment_mode) "                              \
  "GROUP BY day, order_type, payment_mode"
#define TAVOLYN_ORDER_COLUMNS                                                                                       \
  "payment_mode, all_orders, total_orders, completed_orders, cancelled_orders, gross_sales, "              \
  "listed_subtotal, discounts, manual_discounts, "                                                                \
  "offer_discounts, tax_collected, service_charge, packaging_charge, vat_collected, food_subtotal, "       \
  "liquor_subtotal, grand_total, merged_orders"
#define TAVOLYN_ORDER_FIGURES                                                                                       \
  "WITH figures AS (SELECT f.business_date AS day, f.order_type, " TAVOLYN_ORDER_COLUMNS " FROM "                 \
  TAVOLYN_FRESH_FIGURES("report_day_orders") " UNION ALL SELECT day, order_type, " TAVOLYN_ORDER_COLUMNS           \
  " FROM (" TAVOLYN_DAY_ORDERS ")) "

// The payments per business date, order type and method as the money was
// taken (TAVOLYN_TAKEN_PAYMENT), as the Z counts each mode, for the sales
// reports on screen and on paper; the refunds beside them are read per range
// (day_end/drawer_cash.hpp), dated as each was paid back.
#define TAVOLYN_DAY_PAYMENTS                                                                                \
  "SELECT o.business_date AS day, o.order_type, p.payment_method AS method, COUNT(*) AS payments, "       \
  "SUM(p.amount) AS amount FROM " TAVOLYN_RAW_FROM("orders", "o") " JOIN payments p ON p.order_id = o.id " \
  "WHERE " TAVOLYN_TAKEN_PAYMENT("p.", "o.") " GROUP BY o.business_date, o.order_type, p.payment_method"
#define TAVOLYN_PAYMENT_FIGURES                                                                             \
  "WITH figures AS (SELECT f.order_type, f.method, f.payments, f.taken AS amount FROM "                   \
  TAVOLYN_FRESH_FIGURES("report_day_payments") " UNION ALL SELECT order_type, method, payments, amount "  \
  "FROM (" TAVOLYN_DAY_PAYMENTS ")) "

namespace tavolyn::reports {

// The settings the kept figures depend on.
struct FigureSettings {
  std::int64_t prices_include_tax = 0;  // the setting is exactly 1
  bool aggregator_rule = true;          // reports/tax_rate.hpp
  std::int64_t variant() const { return prices_include_tax * 2 + (aggregator_rule ? 1 : 0); }
};

FigureSettings figure_settings(db::Connection& conn);

// The families of kept figures a report reads, one bit each by its place
// in figure_families().
using FamilySet = std::uint32_t;
namespace family {
inline constexpr FamilySet tax_lines = 1U << 0;
inline constexpr FamilySet tax_documents = 1U << 1;
inline constexpr FamilySet items = 1U << 2;
inline constexpr FamilySet sales = 1U << 3;
inline constexpr FamilySet floor_hours = 1U << 4;
inline constexpr FamilySet kitchen = 1U << 5;
inline constexpr FamilySet staff = 1U << 6;
inline constexpr FamilySet platforms = 1U << 7;
inline constexpr FamilySet floor_tables = 1U << 8;
inline constexpr FamilySet discounts = 1U << 9;
// Parts of a family that a report may read alone (FigureFamily::part), one
// bit each after the families': the tax lines' per-rate rows of every sale,
// and the tax documents' taxes per day.
inline constexpr FamilySet tax_rates = 1U << 10;
inline constexpr FamilySet tax_totals = 1U << 11;
}  // namespace family

// The days of a range whose kept figures do not count now.
struct FigureDays {
  FigureSettings settings;
  std::vector<std::string> stale;
  std::string stale_json;  // `stale` as a JSON array: ?4
  // When many days were stale and their figures were found side by side
  // (figure_days below): a read-only connection of its own, inside one read
  // transaction, on which they read as kept. `stale_json` is then "[]".
  std::shared_ptr<db::Connection> found;
  // The connections that found them, closing side by side while the report
  // reads `found` (closing them took 10-13 ms of each read): joined when the
  // last copy of these days goes.
  std::shared_ptr<const void> closing;

  // Where the report's statements of its figures run.
  db::Connection& reader(db::Connection& conn) const { return found ? *found : conn; }
};

// Which kept figures a report reads: those of the families no setting
// changes (TAVOLYN_FRESH_FIGURES), or the tax figures (TAVOLYN_FRESH_TAX_FIGURES).
// A report reads one kind only, so that its stale days are the complement
// of the fresh days its statements count.
enum class FigureKind : std::uint8_t { settings_free, tax };

// Every day of a range of valid "YYYY-MM-DD" dates that is not fresh for
// `kind`; for a range whose dates only have that shape (the inventory
// reports' check), the orders' business dates between its texts that are
// not fresh. Errors: the database's text.
//
// With at least kStaleDaysFoundSideBySide stale days in a file (an upgrade,
// a change of the settings, an import into old days), summing each of the
// report's statements from a year of rows would take seconds: the figures
// of the families in `reads` are then made for the stale days as the
// refresher makes them, side by side on connections of their own that read
// the file read-only (the families and runs of the days spread over the
// machine's cores), gathered in a database in memory, and shown on `found`,
// where TEMP views of the kept tables and of report_fresh_days show them as
// kept (a TEMP object hides the main one of its name from unqualified
// statements). Nothing is written to the file.
// `found` reads the file at one moment, at which the stale days are named
// again; the figures found were read a moment later, each day's whole in
// one read, so a sale rung up meanwhile may count on its day. A report
// passes every family its statements read, or the part of one that they
// read alone: a kept table of a family not named would show no rows for the
// stale days, nor the rows of a family's other parts. Should finding them fail,
// the report sums the raw rows as before.
inline constexpr std::size_t kStaleDaysFoundSideBySide = 16;
Result<FigureDays> figure_days(db::Connection& conn, const std::string& start, const std::string& end,
                               FigureKind kind = FigureKind::settings_free, FamilySet reads = 0);

// How many stale days a range needs for figure_days to find their figures
// side by side: kStaleDaysFoundSideBySide, but where tests read every range
// both ways (1: always; SIZE_MAX: never). Safe from any thread.
std::size_t stale_days_found_from();
void find_stale_days_from(std::size_t days);

// Hands the stale days of a read to the host's refresher, if any.
void refresh_later(const commands::Services& services, const FigureDays& days);

// The business dates that hold orders but no kept figures under the present
// settings, oldest first: what a range report would sum from raw rows today.
db::DbResult<std::vector<std::string>> unkept_order_days(db::Connection& conn);

// A family of kept figures: its kept rows of the days in the JSON array
// deleted and made again from the raw rows under `settings`.
struct FigureFamily {
  const char* name;
  db::DbResult<void> (*refresh)(db::Connection& conn, const FigureSettings& settings, const std::string& days_json);
  FigureKind kind;  // whether the settings change its figures
  // Whether its rows are kept per variant of the settings (the tax figures
  // that the settings change; a day's documents are the same under any).
  bool per_variant = false;
  // A part of its rows that a report may read without the rest (a bit of
  // FamilySet after the families'), and what makes that part alone: a report
  // that names the part and not the family has only it found for its stale
  // days, which costs a fraction of the whole family on a year of them.
  FamilySet part = 0;
  db::DbResult<void> (*refresh_part)(db::Connection& conn, const FigureSettings& settings,
                                     const std::string& days_json) = nullptr;
};

// Every family, in the order a day's figures are made.
std::span<const FigureFamily> figure_families();

// Recomputes and keeps the figures of `days` under the present settings, in
// one savepoint of the caller's connection (inside its write transaction, or
// as one of its own): all of it, or nothing on an error.
db::DbResult<void> refresh_report_days(db::Connection& conn, const std::vector<std::string>& days);

// Keeps the figures of `days` under the present settings as the refresher
// does: one figure family per write through Database::run (each over all the
// days), so that the tills' writes go between the steps; a day kept under
// other settings has only its tax figures made again, and a day already
// fresh nothing. `kept` are the days fresh at the end, oldest first; a day a
// write to its rows met between the steps, or every day when the settings
// changed meanwhile, stays stale (and reports stay right).
// `longest_write` is the longest any step held the connection.
// Errors: the database's text (the days then stay stale).
struct KeptInSteps {
  std::vector<std::string> kept;
  std::chrono::microseconds longest_write{0};
  // Side by side: the most statements one of its writes of the figures ran.
  std::size_t most_statements_in_a_write = 0;
};
Result<KeptInSteps> keep_report_days_in_steps(db::Database& db, const std::vector<std::string>& days);

// How many statements one write of figures found side by side runs at most
// (a kept row deleted or inserted, and a day's look at its mark and its turn
// to fresh): 2,000 held the connection 5-9 ms on a year's figures, but up
// to 21 ms on a machine at a load of 20, too near the 25 ms a till's write
// may wait; half of it leaves room.
inline constexpr std::size_t kStatementsPerWrite = 1'000;

// How those writes follow one another: at once (nothing else writes yet:
// an import, the opening), or each after a pause as long as it held the
// connection, so that a till's write that comes meanwhile finds it free at
// least half the time instead of behind the next one.
enum class WritePace : std::uint8_t { at_once, beside_tills };

// The same with each family's figures found side by side: on read-only
// connections of their own to the file, one thread per family at most and
// no more than the machine's cores, all of them joined before it returns,
// so that the write connection is held only to write what they found.
// Every family is found before any is written: one that fails leaves the
// kept tables as they were and every day stale. What the families'
// statements would delete and insert is then written day by day, newest
// first, in writes of at most `statements_per_write` statements, which the
// tills' writes go between: a day's rows go in only while its mark is there,
// so a day a write met since its figures were read stays stale (and its
// rows written so far count for nothing), and it turns fresh in the write
// that holds its last rows; a change of the settings meanwhile leaves every
// day not yet fresh stale. A file in memory, which no second connection can
// read, has its families made on the write connection, one per write, as
// in steps. `families` are figure_families() but in tests. Errors: the
// database's text (the days whose writes did not end then stay stale).
Result<KeptInSteps> keep_report_days_side_by_side(db::Database& db, const std::vector<std::string>& days,
                                                  std::span<const FigureFamily> families = figure_families(),
                                                  std::size_t statements_per_write = kStatementsPerWrite,
                                                  WritePace pace = WritePace::at_once);

// A fresh terminal's whole history just imported, every day of it stale:
// the planner's statistics gathered first (db/statistics.hpp; the family
// statements' plans on a year depend on them; the connections that find
// the figures open after it and read them), then every day that holds
// orders but no kept figures kept side by side as above, all in one round.
// Errors: the database's text (the days left stale go to the refresher).
Result<KeptInSteps> keep_imported_history(db::Database& db);
// The same as a fresh terminal's import asks for it once it ends
// (sync::full_sync::SlicedImport::keep_history): what it kept, and a
// failure (its days then left to the refresher), logged.
void keep_imported_history_logged(db::Database& db);

// After an opening that left many days without their figures (an upgrade
// whose migrations wrote their rows, a host stopped right after a change of
// the settings), the newest of them kept side by side before the first
// answer, so that the first reports on them read kept figures instead of a
// year of rows: when at least kManyStaleDaysAtOpening days of orders are
// unkept, the newest kDaysKeptAtOpening of them (the ranges read most end
// near today); the others, and every day of an ordinary opening, are the
// refresher's. The look costs an index seek per day of orders. `kept` is
// empty when it kept nothing. Errors: the database's text.
inline constexpr std::size_t kManyStaleDaysAtOpening = 28;
inline constexpr std::size_t kDaysKeptAtOpening = 366;
Result<KeptInSteps> keep_stale_days_at_opening(db::Database& db);

// The same for one day: true when it is kept.
Result<bool> keep_report_day_in_steps(db::Database& db, const std::string& day);

// The settings that differ from `settings` in the tax-inclusive setting alone.
FigureSettings tax_inclusive_twin(const FigureSettings& settings);

// The business dates of orders whose figures are kept under the present
// settings but not yet under their tax-inclusive twin, oldest first.
db::DbResult<std::vector<std::string>> untwinned_order_days(db::Connection& conn);

// Makes the tax figures of `days` under the tax-inclusive twin of the present
// settings too, one family per write as above, so that a change of the
// setting finds them made (only days kept under the present settings get
// them). `kept` are the days that have them at the end; a day a write met
// meanwhile has none. Errors: the database's text.
Result<KeptInSteps> keep_tax_inclusive_twins_in_steps(db::Database& db, const std::vector<std::string>& days);

// The same with the tax families' twin figures found side by side and
// written day by day in writes of at most `statements_per_write`
// statements, as keep_report_days_side_by_side does: a day a write met
// meanwhile has none. A file in memory has them made in steps.
Result<KeptInSteps> keep_tax_inclusive_twins_side_by_side(db::Database& db, const std::vector<std::string>& days,
                                                          std::size_t statements_per_write = kStatementsPerWrite,
                                                          WritePace pace = WritePace::at_once);

// The most days one round of the host's refresher takes. Its figures are
// found side by side and written in writes cut to size; on a file in memory
// each family's write of a round covers all its days.
inline constexpr std::size_t kRefreshDaysPerBatch = 128;

// On a file in memory, the most days one round of the twin tax figures
// takes (they are made in steps there, each family's write covering all the
// round's days).
inline constexpr std::size_t kTwinDaysPerBatch = 32;

// How long one write of the refresher should hold the connection at most:
// a round takes twice as many days while its longest write stays under half
// of it, and half as many after one went over it.
inline constexpr std::chrono::milliseconds kRefreshWriteBudget{12};

// How often the refresher looks for days that lost their figures while no
// read met them (a settings change, a sync import into old days, a restored
// backup), so that they are kept again well within a minute of the change.
// A look is an index seek per day of orders on the read pool.
inline constexpr std::chrono::milliseconds kRescanEvery{5'000};

// How often the refresher looks for tables whose planner statistics are
// missing or out of date (db/statistics.hpp): a restaurant's tables double
// in weeks, not minutes.
inline constexpr std::chrono::milliseconds kStatisticsEvery{600'000};

// The host's refresher: one thread of its own that takes the days handed to
// it, newest first (the ranges read most end near today), in rounds of
// `keep_report_days_side_by_side` of up to `days_per_batch` days (on a file
// in memory, rounds in steps sized to kRefreshWriteBudget), with a pause
// after each round, so that the tills' writes go between them. It starts by taking every
// day of `unkept_order_days`, and takes them again every `rescan_every`, so
// that a year-long report after an upgrade, a settings change or an import
// need not sum raw rows for long. With SettingsTwins::keep, once no day
// waits it makes the tax figures of the tax-inclusive twin of the present
// settings for the kept days too, in the same rounds, so that a change of
// the setting leaves no day stale. The scans read on the read pool and hold
// no write. Every `statistics_every` it also gathers the planner's
// statistics of the tables that need them, one table per write. Stops
// (dropping what it has not done) when destroyed.
enum class SettingsTwins : std::uint8_t { skip, keep };

class ReportDayRefresher final : public commands::ReportDayRefresh {
 public:
  explicit ReportDayRefresher(std::shared_ptr<db::Database> db, std::chrono::milliseconds rescan_every = kRescanEvery,
                              std::size_t days_per_batch = kRefreshDaysPerBatch,
                              SettingsTwins twins = SettingsTwins::skip,
                              std::chrono::milliseconds statistics_every = kStatisticsEvery);
  ~ReportDayRefresher() override;
  ReportDayRefresher(const ReportDayRefresher&) = delete;
  ReportDayRefresher& operator=(const ReportDayRefresher&) = delete;

  void refresh_later(std::vector<std::string> business_dates) override;

  // The longest any of its writes held the connection so far.
  std::chrono::microseconds longest_write() const;

 private:
  void work();
  void take_unkept_days();
  void keep_statistics();

  std::shared_ptr<db::Database> db_;
  const std::chrono::milliseconds rescan_every_;
  const std::chrono::milliseconds statistics_every_;
  const std::size_t days_per_batch_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  const SettingsTwins twins_;
  std::set<std::string> pending_;                // guarded by mutex_
  std::set<std::string> untwinned_;              // guarded by mutex_
  std::chrono::microseconds longest_write_{0};  // guarded by mutex_
  bool stopping_ = false;          // guarded by mutex_
  std::thread thread_;
};

// The figure families, each beside the report that reads it: its kept rows of
// the days in ?4 deleted and made again from the raw rows (?3 as above).
namespace figures {

#define TAVOLYN_FORGET_DAYS(table) \
  "DELETE FROM " table " WHERE business_date IN (SELECT value FROM json_each(?4))"

// Runs `statements` in order, each bound to the layout above with only ?4 set.
db::DbResult<void> run_day_statements(db::Connection& conn, std::initializer_list<const char*> statements,
                                      const std::string& days_json);

// The tax figures are the rows made from a day's lines (per rate, per item,
// line code and rate, and per invoice to a registered buyer:
// commands/reports/tax_day_figures.hpp), all of them from one read of the
// lines, and the documents.
db::DbResult<void> refresh_tax_lines(db::Connection& conn, const FigureSettings& settings,
                                     const std::string& days_json);
// Of those, the per-rate rows of every sale alone (family::tax_rates).
db::DbResult<void> refresh_tax_rates(db::Connection& conn, const FigureSettings& settings,
                                     const std::string& days_json);
db::DbResult<void> refresh_tax_documents(db::Connection& conn, const std::string& days_json);
// Of those, the taxes per day alone (family::tax_totals).
db::DbResult<void> refresh_tax_totals(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_items(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_sales(db::Connection& conn, const std::string& days_json);
// The floor's figures are three families: the hours' local times cost the
// most to find, and the discount report needs none of them.
db::DbResult<void> refresh_floor_hours(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_floor_tables(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_discounts(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_kitchen(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_staff(db::Connection& conn, const std::string& days_json);
db::DbResult<void> refresh_platforms(db::Connection& conn, const std::string& days_json);
}  // namespace figures

}  // namespace tavolyn::reports
