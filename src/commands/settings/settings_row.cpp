#include "commands/settings/settings_row.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "commands/auth/session.hpp"

namespace tavolyn::settings {
namespace {

// The order of the rows is the order of the record's keys; `place` is the
// column's position in the query. The two differ for the tax-regime and
// backup-state fields, which the query lists after the fields that were
// there before them.
constexpr SettingsField kFields[] = {
    {0, "id", "id", Kind::Int, nullptr},
    {1, "appName", "app_name", Kind::Text, "'Tavolyn'"},
    {2, "restaurantName", "restaurant_name", Kind::Text, nullptr},
    {3, "address", "address", Kind::OptText, nullptr},
    {4, "phone", "phone", Kind::OptText, nullptr},
    {5, "gstNumber", "gst_number", Kind::OptText, nullptr},
    {6, "fssaiNumber", "fssai_number", Kind::OptText, "''"},
    {7, "currency", "currency", Kind::Text, nullptr},
    {8, "locale", "locale", Kind::Text, "'en-IN'"},
    {9, "taxInclusive", "tax_inclusive", Kind::Flag, nullptr},
    {10, "serviceChargeType", "service_charge_type", Kind::Text, "'percent'"},
    {11, "serviceChargePercent", "service_charge_percent", Kind::Real, nullptr},
    {12, "serviceChargeAmount", "service_charge_amount", Kind::Real, "0"},
    {13, "applyServiceChargeDineIn", "apply_service_charge_dine_in", Kind::Flag, "1"},
    {14, "applyServiceChargeTakeaway", "apply_service_charge_takeaway", Kind::Flag, "0"},
    {15, "applyServiceChargeDelivery", "apply_service_charge_delivery", Kind::Flag, "0"},
    {16, "packagingCharge", "packaging_charge", Kind::Real, nullptr},
    {17, "applyPackagingChargeDineIn", "apply_packaging_charge_dine_in", Kind::Flag, "0"},
    {18, "applyPackagingChargeTakeaway", "apply_packaging_charge_takeaway", Kind::Flag, "1"},
    {19, "applyPackagingChargeDelivery", "apply_packaging_charge_delivery", Kind::Flag, "1"},
    {20, "roundOffTo", "round_off_to", Kind::Real, nullptr},
    {21, "billPrefix", "bill_prefix", Kind::Text, nullptr},
    {22, "kotPrefix", "kot_prefix", Kind::Text, nullptr},
    {23, "printerBill", "printer_bill", Kind::OptText, nullptr},
    {24, "printerKot", "printer_kot", Kind::OptText, nullptr},
    {25, "billPaperWidth", "bill_paper_width", Kind::OptText, nullptr},
    {26, "kotPaperWidth", "kot_paper_width", Kind::OptText, nullptr},
    {27, "requirePinForVoid", "require_pin_for_void", Kind::Flag, "1"},
    {28, "requirePinForRefund", "require_pin_for_refund", Kind::Flag, "1"},
    {29, "maxDiscountPercent", "max_discount_percent", Kind::Real, "50.0"},
    {30, "maxDiscountAmount", "max_discount_amount", Kind::Real, "5000.0"},
    {31, "discountApprovalThreshold", "discount_approval_threshold", Kind::Real, "500.0"},
    {32, "enableDineIn", "enable_dine_in", Kind::Flag, "1"},
    {33, "enableTakeaway", "enable_takeaway", Kind::Flag, "1"},
    {34, "enableDelivery", "enable_delivery", Kind::Flag, "1"},
    {35, "autoDeductionEnabled", "auto_deduction_enabled", Kind::Flag, "0"},
    {36, "lowStockAlertEnabled", "low_stock_alert_enabled", Kind::Flag, "1"},
    {37, "kdsWarningThreshold", "kds_warning_threshold", Kind::Int, "10"},
    {38, "kdsOverdueThreshold", "kds_overdue_threshold", Kind::Int, "15"},
    {39, "kdsHeartbeatInterval", "kds_heartbeat_interval", Kind::Int, "60"},
    {40, "kdsInactivityTimeout", "kds_inactivity_timeout", Kind::Int, "480"},
    {41, "kdsMaxConnections", "kds_max_connections", Kind::Int, "1"},
    {42, "kotReadySoundEnabled", "kot_ready_sound_enabled", Kind::Flag, "1"},
    {43, "kotAutoCompleteMinutes", "kot_auto_complete_minutes", Kind::Int, "10"},
    {44, "loyaltyEnabled", "loyalty_enabled", Kind::Flag, "0"},
    {45, "pointsPerRupee", "points_per_rupee", Kind::Real, "0.1"},
    {46, "redemptionRate", "redemption_rate", Kind::Real, "0.1"},
    {47, "maxRedemptionPercent", "max_redemption_percent", Kind::Real, "50.0"},
    {48, "pointsExpiryMonths", "points_expiry_months", Kind::Int, "12"},
    {49, "waiterCanProcessPayment", "waiter_can_process_payment", Kind::Flag, "0"},
    {50, "cashierDiscountLimitPercent", "cashier_discount_limit_percent", Kind::Real, "10.0"},
    {51, "kitchenCanViewInventory", "kitchen_can_view_inventory", Kind::Flag, "1"},
    {52, "requirePinForComp", "require_pin_for_comp", Kind::Flag, "1"},
    {53, "autoExportEnabled", "auto_export_enabled", Kind::Flag, "0"},
    {54, "autoExportPath", "auto_export_path", Kind::OptText, nullptr},
    {55, "autoExportFormats", "auto_export_formats", Kind::Text, "'excel'"},
    {56, "autoExportReports", "auto_export_reports", Kind::Text, "'day-end'"},
    {57, "warnKotNotReady", "warn_kot_not_ready", Kind::Flag, "0"},
    {58, "requireGstinForPayment", "require_gstin_for_payment", Kind::Flag, "0"},
    {59, "requireReceiptPrint", "require_receipt_print", Kind::Flag, "0"},
    {60, "stateCode", "state_code", Kind::OptText, "''"},
    {61, "sacCode", "sac_code", Kind::OptText, "'996331'"},
    {62, "billFooterText", "bill_footer_text", Kind::OptText, "'Authorized Signatory'"},
    {63, "skipTaxForAggregators", "skip_tax_for_aggregators", Kind::Flag, "1"},
    {88, "liquorVatRate", "liquor_vat_rate", Kind::Real, "0"},
    {89, "defaultGstRate", "default_gst_rate", Kind::Real, "5.0"},
    {64, "foodWastageDailyThreshold", "food_wastage_daily_threshold", Kind::Real, "5000.0"},
    {65, "wastageThresholdSpillage", "wastage_threshold_spillage", Kind::Real, "8.0"},
    {66, "wastageThresholdBreakage", "wastage_threshold_breakage", Kind::Real, "100.0"},
    {67, "wastageThresholdComp", "wastage_threshold_comp", Kind::Real, "100.0"},
    {68, "wastageThresholdTasting", "wastage_threshold_tasting", Kind::Real, "5.0"},
    {69, "wastageThresholdExpired", "wastage_threshold_expired", Kind::Real, "100.0"},
    {70, "wastageThresholdOther", "wastage_threshold_other", Kind::Real, "15.0"},
    {71, "tokenSlipEnabled", "token_slip_enabled", Kind::Flag, "0"},
    {72, "tokenSlipMode", "token_slip_mode", Kind::Text, "'bill_as_token'"},
    {73, "tokenSlipForTakeaway", "token_slip_for_takeaway", Kind::Flag, "1"},
    {74, "tokenSlipForDelivery", "token_slip_for_delivery", Kind::Flag, "1"},
    {75, "tokenSlipForDineIn", "token_slip_for_dine_in", Kind::Flag, "0"},
    {76, "printerCounter", "printer_counter", Kind::OptText, nullptr},
    {77, "counterPaperWidth", "counter_paper_width", Kind::OptText, nullptr},
    {78, "autoLockTimeoutMinutes", "auto_lock_timeout_minutes", Kind::Int, "5"},
    {79, "printPreviewEnabled", "print_preview_enabled", Kind::Flag, "1"},
    {80, "upiId", "upi_id", Kind::OptText, nullptr},
    {81, "upiQrOnBill", "upi_qr_on_bill", Kind::Flag, "0"},
    {82, "backupEnabled", "backup_enabled", Kind::Flag, "0"},
    {83, "backupFolderPath", "backup_folder_path", Kind::OptText, nullptr},
    {84, "backupRetentionCount", "backup_retention_count", Kind::Int, "7"},
    {85, "backupIntervalHours", "backup_interval_hours", Kind::Int, "4"},
    {110, "lastBackupAt", "last_backup_at", Kind::OptText, nullptr},
    {111, "lastBackupError", "last_backup_error", Kind::OptText, nullptr},
    {112, "backupConsecutiveFailures", "backup_consecutive_failures", Kind::Int, "0"},
    {113, "restaurantUid", "restaurant_uid", Kind::OptText, nullptr},
    {86, "defaultLoginMode", "default_login_mode", Kind::Text, "'pin'"},
    {87, "showAggregatorButton", "show_aggregator_button", Kind::Flag, "1"},
    {90, "autoPrintZReport", "auto_print_z_report", Kind::Flag, "0"},
    {91, "shiftsEnabled", "shifts_enabled", Kind::Flag, "0"},
    {92, "reservationDurationMinutes", "reservation_duration_minutes", Kind::Int, "90"},
    {93, "reservationBufferMinutes", "reservation_buffer_minutes", Kind::Int, "15"},
    {94, "autoNoShowEnabled", "auto_no_show_enabled", Kind::Flag, "0"},
    {95, "noShowGraceMinutes", "no_show_grace_minutes", Kind::Int, "30"},
    {96, "maxReservationsPerSlot", "max_reservations_per_slot", Kind::Int, "0"},
    {97, "avgTableTurnoverMinutes", "avg_table_turnover_minutes", Kind::Int, "45"},
    {98, "taxRegime", "tax_regime", Kind::Text, "'india_gst'"},
    {99, "vatRate", "vat_rate", Kind::Real, "0"},
    {100, "vatReducedRate", "vat_reduced_rate", Kind::Real, "0"},
    {101, "stateTaxRate", "state_tax_rate", Kind::Real, "0"},
    {102, "cityTaxRate", "city_tax_rate", Kind::Real, "0"},
    {103, "countyTaxRate", "county_tax_rate", Kind::Real, "0"},
    {104, "alcoholAdditionalTaxRate", "alcohol_additional_tax_rate", Kind::Real, "0"},
    {105, "taxIdentificationNumber", "tax_identification_number", Kind::Text, "''"},
    {106, "taxRegion", "tax_region", Kind::Text, "''"},
    {107, "creditEnabled", "credit_enabled", Kind::Flag, "0"},
    {108, "defaultCreditLimit", "default_credit_limit", Kind::Real, "5000.0"},
    {109, "businessDayStartHour", "business_day_start_hour", Kind::Int, "0"},
    {114, "autoReorderEnabled", "auto_reorder_enabled", Kind::Flag, "0"},
    {115, "reorderQuantityMultiplier", "reorder_quantity_multiplier", Kind::Real, "2.0"},
    {116, "settlementFeeWarnPctDirect", "settlement_fee_warn_pct_direct", Kind::Real, "5.0"},
    {117, "settlementFeeWarnPctAggregator", "settlement_fee_warn_pct_aggregator", Kind::Real, "35.0"},
    {118, "settlementDiffWarnPctDirect", "settlement_diff_warn_pct_direct", Kind::Real, "2.0"},
    {119, "settlementDiffWarnPctAggregator", "settlement_diff_warn_pct_aggregator", Kind::Real, "5.0"},
    {120, "cardNetworks", "card_networks", Kind::Text, "'visa,mastercard,rupay,amex,other'"},
};

static_assert(std::size(kFields) == 121);

std::string build_select_sql() {
  std::array<const SettingsField*, std::size(kFields)> by_place{};
  for (const auto& f : kFields) by_place[static_cast<std::size_t>(f.place)] = &f;
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < by_place.size(); ++i) {
    const SettingsField& f = *by_place[i];
    if (i > 0) sql += ", ";
    if (f.fallback != nullptr) {
      sql += "COALESCE(";
      sql += f.column;
      sql += ", ";
      sql += f.fallback;
      sql += ") AS ";
    }
    sql += f.column;
  }
  sql += " FROM settings WHERE id = 1";
  return sql;
}

db::DbResult<json::Value> read_field(const db::Row& row, const SettingsField& f) {
  switch (f.kind) {
    case Kind::Int: return json::Value(TRY(row.get<std::int32_t>(f.place)));
    case Kind::Flag: return json::Value(TRY(row.get<std::int64_t>(f.place)) == 1);
    case Kind::Real: return json::Value(TRY(row.get<double>(f.place)));
    case Kind::Text: return json::Value(TRY(row.get<std::string>(f.place)));
    case Kind::OptText: {
      auto text = TRY(row.get<std::optional<std::string>>(f.place));
      return text ? json::Value(std::move(*text)) : json::Value(nullptr);
    }
  }
  return json::Value(nullptr);
}

}  // namespace

std::span<const SettingsField> settings_fields() { return kFields; }

const std::string& settings_select_sql() {
  static const std::string sql = build_select_sql();
  return sql;
}

db::DbResult<json::Value> read_settings_row(const db::Row& row) {
  json::Object out;
  out.reserve(std::size(kFields));
  for (const auto& f : kFields) {
    // Read before building the member: an early return from inside the braces
    // would skip the destruction of the key already made.
    json::Value value = TRY(read_field(row, f));
    out.push_back({std::string(f.key), std::move(value)});
  }
  return json::Value(std::move(out));
}

db::DbResult<json::Value> load_settings(db::Connection& conn) {
  return conn.query_row(settings_select_sql(), read_settings_row);
}

Result<json::Value> get_settings(db::Database& db, const auth::AuthEnv& env, std::string_view token) {
  auto conn = db.lock();
  if (!conn) return err(conn.error());
  TRY(auth::authorize_session(**conn, env, token, {}));
  auto record = load_settings(**conn);
  if (!record) return err("Failed to get settings: " + record.error().text());
  return std::move(*record);
}

db::DbResult<std::optional<std::string>> read_backup_folder_path(db::Connection& conn) {
  return conn.query_one<std::optional<std::string>>("SELECT backup_folder_path FROM settings WHERE id = 1");
}

}  // namespace tavolyn::settings
