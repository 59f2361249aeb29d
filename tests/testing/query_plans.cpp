#include "testing/query_plans.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <regex>

namespace tavolyn::testing {
namespace {

struct PlanStep {
  std::int64_t id = 0;
  std::int64_t parent = 0;
  std::string detail;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool has_plan(std::string_view sql) {
  auto start = sql.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  std::string head = lower(sql.substr(start, 10));
  for (std::string_view word : {"begin", "commit", "end", "rollback", "savepoint", "release", "pragma", "--"}) {
    if (head.starts_with(word)) return false;
  }
  return true;
}

// The plan with every parameter left unbound (NULL): without statistics the
// values do not change it.
db::DbResult<std::vector<PlanStep>> plan_of(db::Connection& conn, const std::string& sql) {
  auto statement = TRY(conn.prepare("EXPLAIN QUERY PLAN " + sql));
  std::vector<PlanStep> steps;
  while (TRY(statement.step())) {
    db::Row row = statement.row();
    steps.push_back({TRY(row.get<std::int64_t>(0)), TRY(row.get<std::int64_t>(1)), TRY(row.get<std::string>(3))});
  }
  return steps;
}

// What the names in a statement's FROM and JOIN clauses stand for: a plan
// names a table by its alias when it has one.
std::map<std::string, std::string> table_names(const std::string& sql) {
  static const std::regex source(R"(\b(?:from|join)\s+([a-z_][a-z0-9_]*)(?:\s+(?:as\s+)?([a-z_][a-z0-9_]*))?)"
                                 R"(|,\s*([a-z_][a-z0-9_]*)\s+(?:as\s+)?([a-z_][a-z0-9_]*))");
  static const std::vector<std::string> keywords = {
      "where", "on", "join", "left", "inner", "cross", "outer", "natural", "group", "order", "limit", "using",
      "union", "except", "intersect", "set", "values", "select", "from", "as", "and", "or", "not", "having", "window"};
  std::map<std::string, std::string> names;
  const std::string text = lower(sql);
  for (std::sregex_iterator it(text.begin(), text.end(), source), end; it != end; ++it) {
    const auto& m = *it;
    std::string table = m[1].matched ? m[1].str() : m[3].str();
    std::string alias = m[1].matched ? m[2].str() : m[4].str();
    names.emplace(table, table);
    if (!alias.empty() && std::find(keywords.begin(), keywords.end(), alias) == keywords.end()) {
      names[alias] = table;
    }
  }
  return names;
}

// The table of a plan's "BLOOM FILTER ON <table> (...)" step, by the name
// the statement gives it; nothing for any other step.
std::optional<std::string> bloom_filter_table(const std::string& detail) {
  constexpr std::string_view kBloom = "BLOOM FILTER ON ";
  if (!detail.starts_with(kBloom)) return std::nullopt;
  return lower(detail.substr(kBloom.size(), detail.find(' ', kBloom.size()) - kBloom.size()));
}

bool is_growing(std::string_view table) {
  const auto& all = growing_tables();
  return std::find(all.begin(), all.end(), table) != all.end();
}

}  // namespace

const std::vector<std::string_view>& growing_tables() {
  static const std::vector<std::string_view> tables = {
      "orders", "order_items", "order_item_addons", "order_tax_breakdown", "order_offers", "order_cancellations",
      "kots", "kot_items", "kot_status_changes", "kot_cancellations",
      "payments", "payment_refunds", "payment_refund_tax_breakdown",
      "credit_notes", "credit_note_items", "credit_note_tax_breakdown",
      "cash_entries", "cash_declarations", "shifts", "settlement_records",
      "audit_logs", "settings_audit", "menu_item_audit", "table_operations_audit", "discount_logs",
      "credit_transactions", "loyalty_transactions", "offer_usages", "coupon_usages",
      "reservations", "waitlist", "user_sessions", "user_login_attempts",
      "stock_movements", "bottle_pours", "food_wastage_records", "bar_wastage_records",
      "z_reports", "z_report_amendments", "daily_aggregates", "aggregator_orders", "aggregator_webhooks",
      "aggregator_payout_rows", "aggregator_recon_results",
      "report_fresh_days", "report_day_tax_rates", "report_day_hsn", "report_day_invoices", "report_day_taxes",
      "report_day_orders", "report_day_items", "report_day_payments", "report_day_hours", "report_day_tables",
      "report_day_table_hours", "report_day_kot_cells", "report_day_staff", "report_day_staff_kots",
      "report_day_platforms", "report_day_platform_items", "report_day_discounts",
      "report_day_discount_offers"};
  return tables;
}

namespace {

// The recorder of the connections opened while it lives. Reads run on
// read-only connections that the database opens when it first needs them, so
// every connection the process opens is traced from its start and hands what
// it runs to the recorder, if one is watching its file; a connection that
// outlives its recorder finds none and records nothing.
std::mutex watch_mutex;
StatementRecorder* watching = nullptr;  // guarded by watch_mutex
std::string watched_file;               // guarded by watch_mutex

int on_any_statement(unsigned type, void*, void* statement, void* text) {
  sqlite3* handle = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
  const char* file = sqlite3_db_filename(handle, "main");
  std::lock_guard guard(watch_mutex);
  if (watching == nullptr || file == nullptr || watched_file != file) return 0;
  return StatementRecorder::record(type, watching, statement, text);
}

int trace_from_the_start(sqlite3* handle, const char**, const void*) {
  sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &on_any_statement, nullptr);
  return SQLITE_OK;
}

}  // namespace

StatementRecorder::StatementRecorder(db::Connection& conn) : conn_(conn) {
  static std::once_flag traced;
  std::call_once(traced, [] {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&trace_from_the_start));
  });
  {
    std::lock_guard guard(watch_mutex);
    watching = this;
    const char* file = sqlite3_db_filename(conn_.raw(), "main");
    watched_file = file ? file : "";
  }
  sqlite3_trace_v2(conn_.raw(), SQLITE_TRACE_STMT, &StatementRecorder::record, this);
}

StatementRecorder::~StatementRecorder() {
  sqlite3_trace_v2(conn_.raw(), 0, nullptr, nullptr);
  std::lock_guard guard(watch_mutex);
  if (watching == this) watching = nullptr;
}

int StatementRecorder::record(unsigned, void* self, void* statement, void*) {
  auto& recorder = *static_cast<StatementRecorder*>(self);
  // The statement's own text: a trigger's steps come with a comment instead.
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql == nullptr) return 0;
  std::lock_guard guard(recorder.mutex_);
  if (std::find(recorder.texts_.begin(), recorder.texts_.end(), sql) == recorder.texts_.end()) {
    recorder.texts_.emplace_back(sql);
  }
  return 0;
}

std::vector<std::string> StatementRecorder::take() {
  std::lock_guard guard(mutex_);
  return std::exchange(texts_, {});
}

std::vector<std::string> whole_table_reads(db::Connection& conn, const std::string& sql) {
  if (!has_plan(sql)) return {};
  auto plan = plan_of(conn, sql);
  if (!plan) return {"cannot plan: " + plan.error().text()};
  const auto names = table_names(sql);
  // A scan that yields its rows in the statement's order ends at the
  // statement's own LIMIT; one that feeds a sort reads everything first.
  static const std::regex final_limit(R"(\blimit\s+(\?\d*|\d+)(\s+offset\s+(\?\d*|\d+))?\s*;?\s*$)");
  const bool limited = std::regex_search(lower(sql), final_limit);
  const bool sorted = std::any_of(plan->begin(), plan->end(), [](const PlanStep& step) {
    return step.parent == 0 && step.detail.starts_with("USE TEMP B-TREE");
  });
  std::vector<std::string> found;
  for (const auto& step : *plan) {
    if (!step.detail.starts_with("SCAN ")) continue;
    std::string name = lower(step.detail.substr(5, step.detail.find(' ', 5) - 5));
    auto it = names.find(name);
    const std::string table = it == names.end() ? name : it->second;
    if (!is_growing(table)) continue;
    if (step.parent == 0 && limited && !sorted) continue;
    found.push_back(step.detail + (table != name ? " (" + table + ")" : ""));
  }
  return found;
}

namespace {

// The reads of `table` in the plan of `sql` that `allowed` does not accept,
// Bloom filters over it among them.
template <class Allowed>
std::vector<std::string> reads_of_table_but(db::Connection& conn, const std::string& sql, std::string_view table,
                                            Allowed allowed) {
  if (!has_plan(sql)) return {};
  auto plan = plan_of(conn, sql);
  if (!plan) return {"cannot plan: " + plan.error().text()};
  const auto names = table_names(sql);
  std::vector<std::string> found;
  for (const auto& step : *plan) {
    // A Bloom filter is built from every row of its table before the first lookup.
    if (auto on = bloom_filter_table(step.detail)) {
      auto it = names.find(*on);
      if ((it == names.end() ? *on : it->second) == table) found.push_back(step.detail);
      continue;
    }
    if (!step.detail.starts_with("SCAN ") && !step.detail.starts_with("SEARCH ")) continue;
    const auto start = step.detail.find(' ') + 1;
    std::string name = lower(step.detail.substr(start, step.detail.find(' ', start) - start));
    auto it = names.find(name);
    if ((it == names.end() ? name : it->second) == table && !allowed(step.detail)) found.push_back(step.detail);
  }
  return found;
}

bool by_key(const std::string& detail) {
  return detail.starts_with("SEARCH ") && (detail.find(" USING INTEGER PRIMARY KEY (") != std::string::npos ||
                                           detail.find(" USING PRIMARY KEY (") != std::string::npos ||
                                           detail.find(" USING INDEX sqlite_autoindex_") != std::string::npos ||
                                           detail.find(" USING COVERING INDEX sqlite_autoindex_") != std::string::npos);
}

}  // namespace

std::vector<std::string> reads_not_by_key(db::Connection& conn, const std::string& sql, std::string_view table) {
  return reads_of_table_but(conn, sql, table, by_key);
}

std::vector<std::string> reads_not_through(db::Connection& conn, const std::string& sql, std::string_view table,
                                           const std::vector<std::string>& indexes) {
  return reads_of_table_but(conn, sql, table, [&](const std::string& detail) {
    // "USING INDEX i (...)" or "USING COVERING INDEX i (...)", with its terms or without
    return by_key(detail) || std::any_of(indexes.begin(), indexes.end(), [&](const std::string& index) {
             const std::string through = " INDEX " + index;
             const auto at = detail.find(through);
             return at != std::string::npos &&
                    (at + through.size() == detail.size() || detail[at + through.size()] == ' ');
           });
  });
}

bool sorts_for_order_by(db::Connection& conn, const std::string& sql) {
  auto plan = plan_of(conn, sql);
  return !plan || std::any_of(plan->begin(), plan->end(), [](const PlanStep& step) {
    return step.parent == 0 && step.detail.starts_with("USE TEMP B-TREE FOR") &&
           step.detail.find("ORDER BY") != std::string::npos;
  });
}

std::string short_sql(const std::string& sql) {
  constexpr std::size_t kLong = 240;
  if (sql.size() <= kLong) return sql;
  auto from = sql.find(" FROM ");
  if (from == std::string::npos || from < 40) return sql;
  return sql.substr(0, 40) + " ..." + sql.substr(from);
}

std::string plan_text(db::Connection& conn, const std::string& sql) {
  auto plan = plan_of(conn, sql);
  if (!plan) return "cannot plan: " + plan.error().text();
  std::map<std::int64_t, int> depth;
  std::string out;
  for (const auto& step : *plan) {
    int d = depth.contains(step.parent) ? depth[step.parent] + 1 : 0;
    depth[step.id] = d;
    out.append(static_cast<std::size_t>(2 * d), ' ').append(step.detail).append("\n");
  }
  return out;
}

}  // namespace tavolyn::testing
