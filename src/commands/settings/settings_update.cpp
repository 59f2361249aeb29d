#include "commands/settings/settings_update.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "commands/settings/backup_folder.hpp"
#include "commands/settings/rows.hpp"
#include "commands/settings/settings_audit.hpp"
#include "commands/settings/settings_row.hpp"
#include "common/log.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::settings {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";

using C = SettingsClass;

enum class Check : std::uint8_t {
  None,
  Range,        // lo..hi, both ends included
  NotNegative,  // not below 0
  OneOf,        // exactly one of two texts
  NotBlank,     // not empty once trimmed
  Wastage,      // 0..100, tested as a group before any of the group is written
};

struct UpdateField {
  std::string_view column;
  SettingsClass cls;
  Check check = Check::None;
  double lo = 0;
  double hi = 0;
  const char* message = nullptr;
  std::array<std::string_view, 2> allowed{};
  std::size_t field = input_field(column);  // position in UpdateSettingsInput
};

constexpr UpdateField plain(std::string_view column, SettingsClass cls) { return {column, cls}; }
constexpr UpdateField range(std::string_view column, SettingsClass cls, double lo, double hi, const char* message) {
  return {column, cls, Check::Range, lo, hi, message};
}
constexpr UpdateField not_negative(std::string_view column, SettingsClass cls, const char* message) {
  return {column, cls, Check::NotNegative, 0, 0, message};
}
constexpr UpdateField one_of(std::string_view column, SettingsClass cls, std::string_view a, std::string_view b,
                             const char* message) {
  return {column, cls, Check::OneOf, 0, 0, message, {a, b}};
}
constexpr UpdateField wastage(std::string_view column) { return {column, C::Session, Check::Wastage, 0, 100}; }

// Every field the update writes, in the order the update visits them.
constexpr UpdateField kFields[] = {
    plain("app_name", C::Restaurant),
    plain("restaurant_name", C::Restaurant),
    plain("address", C::Restaurant),
    plain("phone", C::Restaurant),
    plain("gst_number", C::Restaurant),
    plain("fssai_number", C::Restaurant),
    plain("currency", C::Restaurant),
    plain("locale", C::Restaurant),
    plain("state_code", C::Restaurant),
    plain("sac_code", C::Restaurant),
    plain("bill_footer_text", C::Restaurant),
    plain("tax_inclusive", C::Billing),
    plain("service_charge_type", C::Billing),
    plain("service_charge_percent", C::Billing),
    plain("service_charge_amount", C::Billing),
    plain("apply_service_charge_dine_in", C::Billing),
    plain("apply_service_charge_takeaway", C::Billing),
    plain("apply_service_charge_delivery", C::Billing),
    plain("packaging_charge", C::Billing),
    plain("apply_packaging_charge_dine_in", C::Billing),
    plain("apply_packaging_charge_takeaway", C::Billing),
    plain("apply_packaging_charge_delivery", C::Billing),
    plain("round_off_to", C::Billing),
    plain("bill_prefix", C::Billing),
    plain("kot_prefix", C::Billing),
    plain("printer_bill", C::Printer),
    plain("printer_kot", C::Printer),
    plain("bill_paper_width", C::Printer),
    plain("kot_paper_width", C::Printer),
    plain("require_pin_for_void", C::Security),
    plain("require_pin_for_refund", C::Security),
    plain("max_discount_percent", C::Billing),
    plain("max_discount_amount", C::Billing),
    plain("discount_approval_threshold", C::Billing),
    plain("enable_dine_in", C::Session),
    plain("enable_takeaway", C::Session),
    plain("enable_delivery", C::Session),
    plain("auto_deduction_enabled", C::Session),
    plain("low_stock_alert_enabled", C::Session),
    range("kds_warning_threshold", C::Kds, 1, 60, "Warning threshold must be between 1 and 60 minutes"),
    range("kds_overdue_threshold", C::Kds, 1, 120, "Overdue threshold must be between 1 and 120 minutes"),
    range("kds_heartbeat_interval", C::Kds, 10, 300, "Heartbeat interval must be between 10 and 300 seconds"),
    range("kds_inactivity_timeout", C::Kds, 60, 1440,
          "Inactivity timeout must be between 60 and 1440 minutes (1-24 hours)"),
    range("kds_max_connections", C::Kds, 1, 5, "Max connections per device must be between 1 and 5"),
    plain("kot_ready_sound_enabled", C::Session),
    range("kot_auto_complete_minutes", C::Session, 1, 60, "Auto-complete minutes must be between 1 and 60"),
    plain("loyalty_enabled", C::Billing),
    not_negative("points_per_rupee", C::Billing, "Points per rupee cannot be negative"),
    not_negative("redemption_rate", C::Billing, "Redemption rate cannot be negative"),
    range("max_redemption_percent", C::Billing, 0, 100, "Max redemption percent must be between 0 and 100"),
    not_negative("points_expiry_months", C::Billing, "Points expiry months cannot be negative"),
    plain("waiter_can_process_payment", C::Security),
    plain("kitchen_can_view_inventory", C::Security),
    plain("require_pin_for_comp", C::Security),
    range("cashier_discount_limit_percent", C::Security, 0, 100,
          "Cashier discount limit must be between 0 and 100 percent"),
    plain("auto_export_enabled", C::Session),
    plain("auto_export_path", C::Session),
    plain("auto_export_formats", C::Session),
    plain("auto_export_reports", C::Session),
    plain("warn_kot_not_ready", C::Session),
    plain("require_gstin_for_payment", C::Billing),
    plain("require_receipt_print", C::Billing),
    plain("skip_tax_for_aggregators", C::Billing),
    range("liquor_vat_rate", C::Billing, 0, 100, "Liquor VAT rate must be between 0 and 100"),
    range("default_gst_rate", C::Billing, 0, 100, "Default GST rate must be between 0 and 100"),
    plain("tax_regime", C::Billing),
    plain("vat_rate", C::Billing),
    plain("vat_reduced_rate", C::Billing),
    plain("state_tax_rate", C::Billing),
    plain("city_tax_rate", C::Billing),
    plain("county_tax_rate", C::Billing),
    plain("alcohol_additional_tax_rate", C::Billing),
    plain("tax_identification_number", C::Billing),
    plain("tax_region", C::Billing),
    not_negative("food_wastage_daily_threshold", C::Session, "Food wastage daily threshold cannot be negative"),
    wastage("wastage_threshold_spillage"),
    wastage("wastage_threshold_breakage"),
    wastage("wastage_threshold_comp"),
    wastage("wastage_threshold_tasting"),
    wastage("wastage_threshold_expired"),
    wastage("wastage_threshold_other"),
    plain("token_slip_enabled", C::Session),
    one_of("token_slip_mode", C::Session, "bill_as_token", "separate_slip",
           "token_slip_mode must be 'bill_as_token' or 'separate_slip'"),
    plain("token_slip_for_takeaway", C::Session),
    plain("token_slip_for_delivery", C::Session),
    plain("token_slip_for_dine_in", C::Session),
    plain("printer_counter", C::Printer),
    plain("counter_paper_width", C::Printer),
    range("auto_lock_timeout_minutes", C::Security, 0, 60,
          "Auto-lock timeout must be between 0 and 60 minutes (0 = disabled)"),
    plain("print_preview_enabled", C::Session),
    plain("upi_id", C::Billing),
    plain("upi_qr_on_bill", C::Billing),
    plain("backup_enabled", C::Security),
    plain("backup_folder_path", C::Security),
    range("backup_retention_count", C::Security, 1, 30, "Backup retention count must be between 1 and 30"),
    range("backup_interval_hours", C::Security, 1, 24, "Backup interval must be between 1 and 24 hours"),
    one_of("default_login_mode", C::Security, "pin", "password", "default_login_mode must be 'pin' or 'password'"),
    plain("show_aggregator_button", C::Session),
    plain("auto_print_z_report", C::Session),
    plain("shifts_enabled", C::Security),
    range("reservation_duration_minutes", C::Session, 15, 480,
          "Reservation duration must be between 15 and 480 minutes"),
    range("reservation_buffer_minutes", C::Session, 0, 120, "Reservation buffer must be between 0 and 120 minutes"),
    range("max_reservations_per_slot", C::Session, 0, 500,
          "Max reservations per slot must be between 0 and 500 (0 = unlimited)"),
    plain("auto_no_show_enabled", C::Session),
    range("no_show_grace_minutes", C::Session, 5, 120, "No-show grace period must be between 5 and 120 minutes"),
    range("avg_table_turnover_minutes", C::Session, 5, 300,
          "Average table turnover must be between 5 and 300 minutes"),
    plain("credit_enabled", C::Session),
    not_negative("default_credit_limit", C::Session, "Default credit limit cannot be negative"),
    range("business_day_start_hour", C::Session, 0, 23, "Business day start hour must be between 0 and 23"),
    plain("auto_reorder_enabled", C::Session),
    range("reorder_quantity_multiplier", C::Session, 1.0, 10.0,
          "Reorder quantity multiplier must be between 1.0 and 10.0"),
    range("settlement_fee_warn_pct_direct", C::Session, 0, 100, "Settlement fee warning % (direct) must be 0-100"),
    range("settlement_fee_warn_pct_aggregator", C::Session, 0, 100,
          "Settlement fee warning % (aggregator) must be 0-100"),
    range("settlement_diff_warn_pct_direct", C::Session, 0, 100, "Settlement diff warning % (direct) must be 0-100"),
    range("settlement_diff_warn_pct_aggregator", C::Session, 0, 100,
          "Settlement diff warning % (aggregator) must be 0-100"),
    {"card_networks", C::Session, Check::NotBlank, 0, 0, "Card networks list cannot be empty."},
};

// Every field of the input exactly once: the update writes all of them.
constexpr bool each_field_once() {
  std::array<int, kInputFieldCount> seen{};
  for (const auto& f : kFields) ++seen[f.field];
  return std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; });
}
static_assert(std::size(kFields) == kInputFieldCount && each_field_once(),
              "the update's field table names each field of UpdateSettingsInput once");

constexpr std::size_t kBackupEnabled = input_field("backup_enabled");
constexpr std::size_t kBackupFolder = input_field("backup_folder_path");
constexpr std::size_t kTaxRegime = input_field("tax_regime");
constexpr std::size_t kTaxInclusive = input_field("tax_inclusive");
constexpr std::size_t kVatRate = input_field("vat_rate");
constexpr std::size_t kVatReducedRate = input_field("vat_reduced_rate");

constexpr SettingsClass kClassOrder[] = {C::Billing, C::Restaurant, C::Printer, C::Kds, C::Security};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

double number_of(const GivenValue& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  return static_cast<double>(std::get<std::int32_t>(v));
}

// The field's own check, on the value given.
Status check_field(const UpdateField& f, const GivenValue& v) {
  switch (f.check) {
    case Check::None: return {};
    case Check::Range:
    case Check::Wastage: {
      double n = number_of(v);
      if (n < f.lo || n > f.hi) {
        if (f.check == Check::Wastage) return err(std::string(f.column) + " must be between 0 and 100");
        return err(f.message);
      }
      return {};
    }
    case Check::NotNegative: return number_of(v) < 0 ? Status(err(f.message)) : Status{};
    case Check::OneOf: {
      const auto& text = std::get<std::string>(v);
      return text == f.allowed[0] || text == f.allowed[1] ? Status{} : Status(err(f.message));
    }
    case Check::NotBlank: {
      const auto& text = std::get<std::string>(v);
      return std::all_of(text.begin(), text.end(), is_blank) ? Status(err(f.message)) : Status{};
    }
  }
  return {};
}

db::Value bound(const GivenValue& v) {
  switch (v.index()) {
    case 0: return std::get<std::string>(v);
    case 1: return std::int64_t{std::get<bool>(v) ? 1 : 0};
    case 2: return std::get<double>(v);
    default: return std::int64_t{std::get<std::int32_t>(v)};
  }
}

std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The outcome of the backup folder's write test: known, or to be made first.
using FolderTest = std::function<std::optional<Status>(const std::string& folder)>;

struct Plan {
  std::vector<std::string> clauses;
  std::vector<db::Value> values;
  std::optional<std::string> folder_to_test;  // set when the walk stopped for the folder's test
};

// Step 2: each class present needs its permission, in the fixed order.
Status check_permissions(const commands::Actor& actor, const UpdateSettingsInput& input) {
  std::array<bool, 6> present{};
  for (const auto& f : kFields) {
    if (is_given(input, f.field)) present[static_cast<std::size_t>(f.cls)] = true;
  }
  for (SettingsClass c : kClassOrder) {
    if (!present[static_cast<std::size_t>(c)]) continue;
    auto code = class_permission(c);
    if (!actor.holds(code)) return err(commands::permission_denied_text(code));
  }
  return {};
}

// Steps 3 to 7: the regime, the VAT pair, then the walk of the fields.
Result<Plan> plan_update(db::Connection& conn, const UpdateSettingsInput& input, const FolderTest& folder_test) {
  const auto& regime = input.tax_regime;
  if (regime && *regime != "india_gst" && *regime != "simple_vat" && *regime != "us_sales_tax") {
    return err("Invalid tax regime '" + *regime + "'. Valid values: india_gst, simple_vat, us_sales_tax");
  }
  // What the update leaves as it is, read once; unreadable counts as the defaults.
  const auto kept = models::read_settings<models::TaxSettings>(conn).value_or(models::TaxSettings{});
  if (input.tax_inclusive.value_or(false)) {
    std::string effective = regime ? *regime : kept.tax_regime.value_or("india_gst");
    if (effective == "us_sales_tax") return err("Tax-inclusive pricing is not supported for US Sales Tax");
  }
  const double standard = input.vat_rate ? *input.vat_rate : kept.vat_rate.value_or(0.0);
  const double reduced = input.vat_reduced_rate ? *input.vat_reduced_rate : kept.vat_reduced_rate.value_or(0.0);
  if (reduced > 0 && reduced > standard) {
    return err("Reduced VAT rate (" + one_decimal(reduced) + "%) cannot exceed standard VAT rate (" +
               one_decimal(standard) + "%)");
  }

  Plan plan;
  auto append = [&](const UpdateField& f, const GivenValue& v) {
    plan.clauses.push_back(std::string(f.column) + " = ?" + std::to_string(plan.clauses.size() + 1));
    plan.values.push_back(bound(v));
  };
  bool wastage_checked = false;
  for (const auto& f : kFields) {
    auto value = given_value(input, f.field);
    if (f.check == Check::Wastage && !wastage_checked) {
      // The whole group is tested before any of it is written.
      for (const auto& w : kFields) {
        if (w.check != Check::Wastage) continue;
        if (auto v = given_value(input, w.field)) TRY(check_field(w, *v));
      }
      wastage_checked = true;
    }
    if (value) {
      if (f.check != Check::Wastage) TRY(check_field(f, *value));
      append(f, *value);
    }
    if (f.field == kBackupFolder && input.backup_enabled.value_or(false)) {
      std::optional<std::string> folder = input.backup_folder_path;
      if (!folder) {
        auto stored = read_backup_folder_path(conn);
        if (stored) folder = std::move(*stored);
      }
      if (folder && !folder->empty()) {
        auto outcome = folder_test(*folder);
        if (!outcome) {
          plan.folder_to_test = std::move(*folder);
          return plan;
        }
        TRY(*outcome);
      }
    }
  }
  return plan;
}

// The row's stamp moves with it: a catch-up that read the row before this
// change weighs its copy against it, and keeps the newer.
Status run_update(db::Connection& conn, const Plan& plan, const std::string& stamp) {
  std::string sql = "UPDATE settings SET ";
  for (std::size_t i = 0; i < plan.clauses.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += plan.clauses[i];
  }
  const int stamp_at = static_cast<int>(plan.values.size()) + 1;
  sql += ", updated_at = ?" + std::to_string(stamp_at) + " WHERE id = 1";
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < plan.values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), plan.values[i]));
  TRY(stmt.bind(stamp_at, stamp));
  TRY(stmt.step());
  return {};
}

bool auto_deduction_on(db::Connection& conn) {
  auto stock = models::read_settings<models::StockSettings>(conn);
  return stock && stock->auto_deduction_enabled.value_or(0) == 1;
}

}  // namespace

std::string_view class_permission(SettingsClass c) {
  switch (c) {
    case C::Billing:
      return commands::in_body_code<&update_settings_command>(kRows, "settings:edit_billing");
    case C::Restaurant:
      return commands::in_body_code<&update_settings_command>(kRows, "settings:edit_restaurant");
    case C::Printer:
      return commands::in_body_code<&update_settings_command>(kRows, "settings:edit_printer");
    case C::Kds:
      return commands::in_body_code<&update_settings_command>(kRows, "settings:edit_kds");
    case C::Security:
      return commands::in_body_code<&update_settings_command>(kRows, "settings:edit_security");
    case C::Session: return {};
  }
  return {};
}

SettingsClass class_of(std::string_view column) {
  for (const auto& f : kFields) {
    if (f.column == column) return f.cls;
  }
  return C::Session;
}

Result<SettingsUpdate> begin_settings_update(db::Connection& conn, const commands::Services&,
                                             const commands::Actor& actor, const UpdateSettingsInput& input) {
  TRY(check_permissions(actor, input));
  auto plan = TRY(plan_update(conn, input, [](const std::string&) { return std::optional<Status>(); }));
  return SettingsUpdate{.input = input, .folder_to_test = std::move(plan.folder_to_test)};
}

void test_settings_backup_folder(SettingsUpdate& update) {
  if (!update.folder_to_test) return;
  update.folder_outcome = check_backup_folder_writable(*update.folder_to_test);
  update.tested_folder = std::move(update.folder_to_test);
  update.folder_to_test.reset();
}

Result<models::Settings> finish_settings_update(db::Connection& conn, const commands::Services& services,
                                                const commands::Actor& actor, SettingsUpdate&& update) {
  TRY(check_permissions(actor, update.input));
  // The folder tested without the lock is the one the checks name unless
  // another update changed the stored folder meanwhile; that one is tested here.
  auto plan = TRY(plan_update(conn, update.input, [&](const std::string& folder) -> std::optional<Status> {
    if (update.tested_folder && *update.tested_folder == folder) return update.folder_outcome;
    return check_backup_folder_writable(folder);
  }));

  if (!plan.clauses.empty()) {
    const SettingsSnapshot before = read_settings_snapshot(conn);
    const bool deducting_before = auto_deduction_on(conn);
    TRY(run_update(conn, plan, services.now_stamp()));
    log::get(kLogTarget)->info("Settings updated ({} fields)", plan.clauses.size());
    // Switched on: the open day's finished tickets give up the stock they owe.
    if (!deducting_before && auto_deduction_on(conn) && services.settings_follow_up != nullptr) {
      services.settings_follow_up->auto_deduction_switched_on(conn, services.now());
    }
    TRY(record_settings_change(conn, services, actor, update.input, before));
    sync::announce_records(services.sync(), {"settings"});
  }
  return get_settings(conn, services, actor);
}

}  // namespace tavolyn::settings
