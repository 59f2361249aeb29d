#include "commands/settings/settings_row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

#include <array>
#include <stdexcept>
#include <type_traits>
#include <utility>


namespace tavolyn::settings {
namespace {

using models::Settings;
using SettingsCodec = json::Codec<Settings>;
constexpr std::size_t kFieldCount = SettingsCodec::N;

struct QueryColumn {
  std::string_view column;
  const char* fallback;  // SQL literal put in place of NULL, or nullptr
};

// The query's select list, place by place, with the value that stands in for
// NULL. The tax rates and the backup state sit later here than in the
// record's keys: the query lists them after the columns that came before them.
// Every column of the record appears exactly once (checked below).
constexpr QueryColumn kQuery[] = {
    {"id", nullptr},
    {"app_name", "'Tavolyn'"},
    {"restaurant_name", nullptr},
    {"address", nullptr},
    {"phone", nullptr},
    {"gst_number", nullptr},
    {"fssai_number", "''"},
    {"currency", nullptr},
    {"locale", "'en-IN'"},
    {"tax_inclusive", nullptr},
    {"service_charge_type", "'percent'"},
    {"service_charge_percent", nullptr},
    {"service_charge_amount", "0"},
    {"apply_service_charge_dine_in", "1"},
    {"apply_service_charge_takeaway", "0"},
    {"apply_service_charge_delivery", "0"},
    {"packaging_charge", nullptr},
    {"apply_packaging_charge_dine_in", "0"},
    {"apply_packaging_charge_takeaway", "1"},
    {"apply_packaging_charge_delivery", "1"},
    {"round_off_to", nullptr},
    {"bill_prefix", nullptr},
    {"kot_prefix", nullptr},
    {"printer_bill", nullptr},
    {"printer_kot", nullptr},
    {"bill_paper_width", nullptr},
    {"kot_paper_width", nullptr},
    {"require_pin_for_void", "1"},
    {"require_pin_for_refund", "1"},
    {"max_discount_percent", "50.0"},
    {"max_discount_amount", "5000.0"},
    {"discount_approval_threshold", "500.0"},
    {"enable_dine_in", "1"},
    {"enable_takeaway", "1"},
    {"enable_delivery", "1"},
    {"auto_deduction_enabled", "0"},
    {"low_stock_alert_enabled", "1"},
    {"kds_warning_threshold", "10"},
    {"kds_overdue_threshold", "15"},
    {"kds_heartbeat_interval", "60"},
    {"kds_inactivity_timeout", "480"},
    {"kds_max_connections", "1"},
    {"kot_ready_sound_enabled", "1"},
    {"kot_auto_complete_minutes", "10"},
    {"loyalty_enabled", "0"},
    {"points_per_rupee", "0.1"},
    {"redemption_rate", "0.1"},
    {"max_redemption_percent", "50.0"},
    {"points_expiry_months", "12"},
    {"waiter_can_process_payment", "0"},
    {"cashier_discount_limit_percent", "10.0"},
    {"kitchen_can_view_inventory", "1"},
    {"require_pin_for_comp", "1"},
    {"auto_export_enabled", "0"},
    {"auto_export_path", nullptr},
    {"auto_export_formats", "'excel'"},
    {"auto_export_reports", "'day-end'"},
    {"warn_kot_not_ready", "0"},
    {"require_gstin_for_payment", "0"},
    {"require_receipt_print", "0"},
    {"state_code", "''"},
    {"sac_code", "'996331'"},
    {"bill_footer_text", "'Authorized Signatory'"},
    {"skip_tax_for_aggregators", "1"},
    {"food_wastage_daily_threshold", "5000.0"},
    {"wastage_threshold_spillage", "8.0"},
    {"wastage_threshold_breakage", "100.0"},
    {"wastage_threshold_comp", "100.0"},
    {"wastage_threshold_tasting", "5.0"},
    {"wastage_threshold_expired", "100.0"},
    {"wastage_threshold_other", "15.0"},
    {"token_slip_enabled", "0"},
    {"token_slip_mode", "'bill_as_token'"},
    {"token_slip_for_takeaway", "1"},
    {"token_slip_for_delivery", "1"},
    {"token_slip_for_dine_in", "0"},
    {"printer_counter", nullptr},
    {"counter_paper_width", nullptr},
    {"auto_lock_timeout_minutes", "5"},
    {"print_preview_enabled", "1"},
    {"upi_id", nullptr},
    {"upi_qr_on_bill", "0"},
    {"backup_enabled", "0"},
    {"backup_folder_path", nullptr},
    {"backup_retention_count", "7"},
    {"backup_interval_hours", "4"},
    {"default_login_mode", "'pin'"},
    {"show_aggregator_button", "1"},
    {"liquor_vat_rate", "0"},
    {"default_gst_rate", "5.0"},
    {"auto_print_z_report", "0"},
    {"shifts_enabled", "0"},
    {"reservation_duration_minutes", "90"},
    {"reservation_buffer_minutes", "15"},
    {"auto_no_show_enabled", "0"},
    {"no_show_grace_minutes", "30"},
    {"max_reservations_per_slot", "0"},
    {"avg_table_turnover_minutes", "45"},
    {"tax_regime", "'india_gst'"},
    {"vat_rate", "0"},
    {"vat_reduced_rate", "0"},
    {"state_tax_rate", "0"},
    {"city_tax_rate", "0"},
    {"county_tax_rate", "0"},
    {"alcohol_additional_tax_rate", "0"},
    {"tax_identification_number", "''"},
    {"tax_region", "''"},
    {"credit_enabled", "0"},
    {"default_credit_limit", "5000.0"},
    {"business_day_start_hour", "0"},
    {"last_backup_at", nullptr},
    {"last_backup_error", nullptr},
    {"backup_consecutive_failures", "0"},
    {"restaurant_uid", nullptr},
    {"auto_reorder_enabled", "0"},
    {"reorder_quantity_multiplier", "2.0"},
    {"settlement_fee_warn_pct_direct", "5.0"},
    {"settlement_fee_warn_pct_aggregator", "35.0"},
    {"settlement_diff_warn_pct_direct", "2.0"},
    {"settlement_diff_warn_pct_aggregator", "5.0"},
    {"card_networks", "'visa,mastercard,rupay,amex,other'"},
};

static_assert(std::size(kQuery) == kFieldCount, "the query selects the record's columns and nothing else");

template <class T>
constexpr Kind kind_of() {
  if constexpr (std::is_same_v<T, std::int32_t>) return Kind::Int;
  else if constexpr (std::is_same_v<T, bool>) return Kind::Flag;
  else if constexpr (std::is_same_v<T, double>) return Kind::Real;
  else if constexpr (std::is_same_v<T, std::string>) return Kind::Text;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return Kind::OptText;
  else static_assert(sizeof(T) == 0, "a settings field of a kind the reader does not read");
}

// Evaluated at compile time: a column missing from the query, or listed twice,
// stops the build.
constexpr int place_of(std::string_view column) {
  int found = -1;
  for (std::size_t p = 0; p < std::size(kQuery); ++p) {
    if (kQuery[p].column != column) continue;
    if (found >= 0) throw std::logic_error("the settings query lists a column twice");
    found = static_cast<int>(p);
  }
  if (found < 0) throw std::logic_error("a settings field's column is missing from the query");
  return found;
}

template <std::size_t I>
constexpr SettingsField field_at() {
  constexpr auto& f = json::field_at<I>(SettingsCodec::spec.fields);
  const int place = place_of(f.column_name);
  return SettingsField{place, f.key, f.column_name, kind_of<SettingsCodec::TypeAt<I>>(), kQuery[place].fallback};
}

constexpr auto kFields = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<SettingsField, kFieldCount>{field_at<I>()...};
}(SettingsCodec::Indices{});

constexpr bool one_field_per_place() {
  std::array<bool, kFieldCount> taken{};
  for (const auto& f : kFields) {
    if (taken[static_cast<std::size_t>(f.place)]) return false;
    taken[static_cast<std::size_t>(f.place)] = true;
  }
  return true;
}
static_assert(one_field_per_place(), "two fields of the record name the same column");

template <class T>
db::DbResult<T> read_value(const db::Row& row, int place) {
  if constexpr (std::is_same_v<T, bool>) {
    return TRY(row.get<std::int32_t>(place)) == 1;
  } else {
    return row.get<T>(place);
  }
}

template <std::size_t I>
db::DbResult<void> read_field(const db::Row& row, Settings& out) {
  constexpr auto& f = json::field_at<I>(SettingsCodec::spec.fields);
  out.*(f.member) = TRY(read_value<SettingsCodec::TypeAt<I>>(row, kFields[I].place));
  return {};
}

// The field readers in the query's order, so that a failure names the first
// column of the row that cannot be read.
using ReadFn = db::DbResult<void> (*)(const db::Row&, Settings&);
constexpr auto kReadersByPlace = []<std::size_t... I>(std::index_sequence<I...>) {
  std::array<ReadFn, kFieldCount> by_place{};
  ((by_place[static_cast<std::size_t>(kFields[I].place)] = &read_field<I>), ...);
  return by_place;
}(SettingsCodec::Indices{});

std::string build_select_sql() {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < std::size(kQuery); ++i) {
    const QueryColumn& q = kQuery[i];
    if (i > 0) sql += ", ";
    if (q.fallback != nullptr) {
      sql += "COALESCE(";
      sql += q.column;
      sql += ", ";
      sql += q.fallback;
      sql += ") AS ";
    }
    sql += q.column;
  }
  sql += " FROM settings WHERE id = 1";
  return sql;
}

}  // namespace

std::span<const SettingsField> settings_fields() { return kFields; }

const std::string& settings_select_sql() {
  static const std::string sql = build_select_sql();
  return sql;
}

db::DbResult<Settings> read_settings_row(const db::Row& row) {
  Settings out;
  for (ReadFn read : kReadersByPlace) TRY(read(row, out));
  return out;
}

db::DbResult<Settings> load_settings(db::Connection& conn) {
  return conn.query_row(settings_select_sql(), read_settings_row);
}

Result<Settings> get_settings(db::Connection& conn, const commands::Services&, const commands::Actor&) {
  auto record = load_settings(conn);
  if (!record) return err("Failed to get settings: " + record.error().text());
  return std::move(*record);
}

db::DbResult<std::optional<std::string>> read_backup_folder_path(db::Connection& conn) {
  return TRY(models::read_settings<models::BackupSettings>(conn)).backup_folder_path;
}

}  // namespace tavolyn::settings
