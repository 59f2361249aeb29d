#include "commands/settings/settings_audit.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"

namespace tavolyn::settings {
namespace {

struct Audited {
  std::string_view column;
  std::size_t field;  // position in UpdateSettingsInput
};

constexpr Audited audited(std::string_view column) { return {column, input_field(column)}; }

// The audited settings in the order their rows are written.
constexpr Audited kAudited[] = {
    audited("app_name"), audited("restaurant_name"), audited("address"), audited("phone"), audited("gst_number"),
    audited("fssai_number"), audited("state_code"), audited("sac_code"), audited("bill_footer_text"),
    audited("service_charge_type"), audited("bill_prefix"), audited("kot_prefix"), audited("printer_bill"),
    audited("printer_kot"), audited("bill_paper_width"), audited("kot_paper_width"), audited("auto_export_path"),
    audited("auto_export_formats"), audited("auto_export_reports"),
    audited("tax_inclusive"), audited("apply_service_charge_dine_in"), audited("apply_service_charge_takeaway"),
    audited("apply_service_charge_delivery"), audited("apply_packaging_charge_dine_in"),
    audited("apply_packaging_charge_takeaway"), audited("apply_packaging_charge_delivery"),
    audited("require_pin_for_void"), audited("require_pin_for_refund"), audited("enable_dine_in"),
    audited("enable_takeaway"), audited("enable_delivery"), audited("auto_deduction_enabled"),
    audited("low_stock_alert_enabled"), audited("kot_ready_sound_enabled"), audited("loyalty_enabled"),
    audited("waiter_can_process_payment"), audited("kitchen_can_view_inventory"), audited("require_pin_for_comp"),
    audited("auto_export_enabled"), audited("warn_kot_not_ready"), audited("require_gstin_for_payment"),
    audited("require_receipt_print"), audited("skip_tax_for_aggregators"),
    audited("service_charge_percent"), audited("service_charge_amount"), audited("packaging_charge"),
    audited("round_off_to"), audited("max_discount_percent"), audited("max_discount_amount"),
    audited("discount_approval_threshold"), audited("cashier_discount_limit_percent"), audited("points_per_rupee"),
    audited("redemption_rate"), audited("max_redemption_percent"),
    audited("kds_warning_threshold"), audited("kds_overdue_threshold"), audited("kds_heartbeat_interval"),
    audited("kds_inactivity_timeout"), audited("kds_max_connections"), audited("kot_auto_complete_minutes"),
    audited("points_expiry_months"),
    audited("liquor_vat_rate"), audited("default_gst_rate"),
    audited("tax_regime"),
    audited("vat_rate"), audited("vat_reduced_rate"), audited("state_tax_rate"), audited("city_tax_rate"),
    audited("county_tax_rate"), audited("alcohol_additional_tax_rate"),
    audited("tax_identification_number"), audited("tax_region"),
    audited("food_wastage_daily_threshold"), audited("wastage_threshold_spillage"),
    audited("wastage_threshold_breakage"), audited("wastage_threshold_comp"), audited("wastage_threshold_tasting"),
    audited("wastage_threshold_expired"), audited("wastage_threshold_other"),
    audited("token_slip_enabled"),
    audited("token_slip_mode"),
    audited("token_slip_for_takeaway"), audited("token_slip_for_delivery"), audited("token_slip_for_dine_in"),
    audited("printer_counter"), audited("counter_paper_width"),
    audited("auto_lock_timeout_minutes"),
    audited("upi_id"),
    audited("upi_qr_on_bill"), audited("backup_enabled"),
    audited("backup_folder_path"),
    audited("backup_retention_count"), audited("backup_interval_hours"),
    audited("default_login_mode"),
    audited("reservation_duration_minutes"), audited("reservation_buffer_minutes"),
    audited("max_reservations_per_slot"),
    audited("auto_no_show_enabled"),
    audited("no_show_grace_minutes"), audited("avg_table_turnover_minutes"),
    audited("settlement_fee_warn_pct_direct"), audited("settlement_fee_warn_pct_aggregator"),
    audited("settlement_diff_warn_pct_direct"), audited("settlement_diff_warn_pct_aggregator"),
    audited("card_networks"),
};
static_assert(std::size(kAudited) == 105);

// Read with the snapshot, though no row is written for them.
constexpr std::string_view kAlsoSnapshotted[] = {"print_preview_enabled", "auto_print_z_report", "shifts_enabled",
                                                 "credit_enabled",        "default_credit_limit",
                                                 "business_day_start_hour"};

// The tax and charge settings, in the diff's fixed order.
constexpr Audited kTaxAndCharges[] = {
    audited("default_gst_rate"), audited("liquor_vat_rate"), audited("tax_inclusive"),
    audited("service_charge_type"), audited("service_charge_percent"), audited("service_charge_amount"),
    audited("packaging_charge"), audited("skip_tax_for_aggregators"), audited("gst_number"),
    audited("round_off_to"), audited("tax_regime"), audited("vat_rate"), audited("vat_reduced_rate"),
    audited("state_tax_rate"), audited("city_tax_rate"), audited("county_tax_rate"),
    audited("alcohol_additional_tax_rate"),
};

std::string build_snapshot_sql() {
  std::string sql = "SELECT ";
  bool first = true;
  auto add = [&](std::string_view column) {
    if (!first) sql += ", ";
    first = false;
    sql += "COALESCE(CAST(";
    sql += column;
    sql += " AS TEXT), '')";
  };
  for (const auto& a : kAudited) add(a.column);
  for (auto column : kAlsoSnapshotted) add(column);
  return sql + " FROM settings WHERE id = 1";
}

// The text of a given value as a `settings_audit` row stores it, and in the diff.
std::string row_text(const GivenValue& v) {
  switch (v.index()) {
    case 0: return std::get<std::string>(v);
    case 1: return std::get<bool>(v) ? "1" : "0";
    case 2: return real_text(std::get<double>(v));
    default: return std::to_string(std::get<std::int32_t>(v));
  }
}
std::string diff_text(const GivenValue& v) {
  if (const bool* flag = std::get_if<bool>(&v)) return *flag ? "true" : "false";
  return row_text(v);
}

// Whether a given real equals the stored value read as a number.
bool same_real(const GivenValue& v, std::string_view stored) {
  const double* given = std::get_if<double>(&v);
  if (given == nullptr) return false;
  double value = 0;
  const char* end = stored.data() + stored.size();
  auto [at, ec] = std::from_chars(stored.data(), end, value);
  return ec == std::errc{} && at == end && value == *given;
}

std::string_view stored_text(const SettingsSnapshot& before, std::string_view column) {
  auto it = before.find(column);
  return it == before.end() ? std::string_view{} : std::string_view(it->second);
}

}  // namespace

std::string real_text(double value) {
  std::array<char, 400> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc{}) return std::to_string(value);
  return std::string(buf.data(), end);
}

std::string rfc3339_local(SystemTime t) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  auto whole = floor<seconds>(since);
  const auto nanos = duration_cast<nanoseconds>(since - whole).count();
  std::time_t tt = system_clock::to_time_t(SystemTime(duration_cast<system_clock::duration>(whole)));
  std::tm tm{};
  localtime_r(&tt, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = date;
  char fraction[32];
  if (nanos % 1'000'000'000 == 0) {
    fraction[0] = '\0';
  } else if (nanos % 1'000'000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(nanos / 1'000'000));
  } else if (nanos % 1'000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(nanos / 1'000));
  } else {
    std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanos));
  }
  out += fraction;
  long offset = tm.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", sign, static_cast<int>(offset / 3600 % 100),
                static_cast<int>(offset % 3600 / 60));
  return out + zone;
}

SettingsSnapshot read_settings_snapshot(db::Connection& conn) {
  static const std::string sql = build_snapshot_sql();
  auto row = conn.query_row(sql, [](const db::Row& r) -> db::DbResult<SettingsSnapshot> {
    SettingsSnapshot snapshot;
    int place = 0;
    for (const auto& a : kAudited) snapshot.emplace(a.column, TRY(r.get<std::string>(place++)));
    for (auto column : kAlsoSnapshotted) snapshot.emplace(column, TRY(r.get<std::string>(place++)));
    return snapshot;
  });
  if (!row) return {};
  return std::move(row).value();
}

std::vector<SettingChange> changed_settings(const UpdateSettingsInput& input, const SettingsSnapshot& before) {
  std::vector<SettingChange> changes;
  for (const auto& a : kAudited) {
    auto value = given_value(input, a.field);
    if (!value) continue;
    std::string_view old_text = stored_text(before, a.column);
    std::string new_text = row_text(*value);
    if (new_text == old_text || same_real(*value, old_text)) continue;
    changes.push_back({std::string(a.column), std::string(old_text), std::move(new_text)});
  }
  return changes;
}

std::optional<std::string> settings_change_diff(const UpdateSettingsInput& input, const SettingsSnapshot& before) {
  audit::Details details(audit::Details::Style::Compact);
  bool any = false;
  for (const auto& a : kTaxAndCharges) {
    auto value = given_value(input, a.field);
    if (!value) continue;
    std::string_view stored = stored_text(before, a.column);
    std::string_view compared = stored == "1" ? "true" : stored == "0" ? "false" : stored;
    std::string to = diff_text(*value);
    if (to == compared || to == stored || same_real(*value, stored)) continue;
    details.object(a.column, audit::Details(audit::Details::Style::Compact).text("from", stored).text("to", to));
    any = true;
  }
  if (!any) return std::nullopt;
  return details.str();
}

Status record_settings_change(db::Connection& conn, const commands::Services& services,
                              const commands::Actor& actor, const UpdateSettingsInput& input,
                              const SettingsSnapshot& before) {
  if (before.empty()) return {};
  const std::optional<std::string> terminal = db::read_terminal_id(conn);
  const std::string row_terminal = terminal.value_or("unknown");
  const std::string when = rfc3339_local(services.now());

  for (const auto& change : changed_settings(input, before)) {
    // A row that cannot be written must not undo or fail the stored change.
    (void)conn.execute(
        "INSERT INTO settings_audit (id, setting_key, old_value, new_value, changed_by, changed_by_name, "
        "terminal_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        new_uuid_v4(), change.column, change.old_text, change.new_text, actor.user_id, actor.username,
        row_terminal, when);
  }

  auto diff = settings_change_diff(input, before);
  if (!diff) return {};
  // The chain keeps this terminal's entries together under its own id, or
  // with none while it has none ("unknown" would start a chain of its own).
  auto recorded = audit::record_audit_entry(conn, services,
                                            {.user_id = actor.user_id,
                                             .username = actor.username,
                                             .action = "tax_charge_settings_changed",
                                             .entity_type = "settings",
                                             .entity_id = "1",
                                             .details = std::move(*diff),
                                             .terminal_id = terminal});
  if (!recorded) return err("Audit log failed for tax/charge settings change: " + recorded.error());
  return {};
}

}  // namespace tavolyn::settings
