#pragma once
// The few columns of the settings row that one operation reads, as records
// read through models/settings/settings_reads.hpp. Each projection names its
// columns once; a field is optional where the column may hold NULL, and the
// reader of the field keeps the value it falls back to. Flags are the stored
// integers: callers compare them as their rules say (most: on exactly at 1).
// The hashes of the manager PIN and the recovery key are read only by the
// operations that check them; the business day's start hour, which
// db/business_date reads below the models, has no projection here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/row.hpp"

namespace tavolyn::models {

// Signing in and the login screen.
struct LoginSettings {
  std::optional<std::int64_t> max_cumulative_login_failures;
  std::optional<std::string> default_login_mode;
};
template <class = void>
constexpr auto json_record(std::type_identity<LoginSettings>) {
  using P = LoginSettings;
  return json::record<P>("LoginSettings", column("max_cumulative_login_failures", &P::max_cumulative_login_failures),
                         column("default_login_mode", &P::default_login_mode));
}

// Whether the setup wizard has run and the restaurant has a name of its own.
struct SetupSettings {
  std::optional<std::int64_t> setup_completed;
  std::optional<std::string> restaurant_name;
};
template <class = void>
constexpr auto json_record(std::type_identity<SetupSettings>) {
  using P = SetupSettings;
  return json::record<P>("SetupSettings", column("setup_completed", &P::setup_completed),
                         column("restaurant_name", &P::restaurant_name));
}

// The audit-chain failure a manager has already seen at start-up.
struct AuditCheckSettings {
  std::optional<std::string> acknowledged_audit_failure_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<AuditCheckSettings>) {
  using P = AuditCheckSettings;
  return json::record<P>("AuditCheckSettings",
                         column("acknowledged_audit_failure_id", &P::acknowledged_audit_failure_id));
}

// Scheduled and manual backups.
struct BackupSettings {
  std::optional<std::int64_t> backup_enabled;
  std::optional<std::string> backup_folder_path;
  std::optional<std::int32_t> backup_interval_hours;
  std::optional<std::int32_t> backup_retention_count;
};
template <class = void>
constexpr auto json_record(std::type_identity<BackupSettings>) {
  using P = BackupSettings;
  return json::record<P>("BackupSettings", column("backup_enabled", &P::backup_enabled),
                         column("backup_folder_path", &P::backup_folder_path),
                         column("backup_interval_hours", &P::backup_interval_hours),
                         column("backup_retention_count", &P::backup_retention_count));
}

// The folders an export may write into.
struct ExportFolderSettings {
  std::optional<std::string> backup_folder_path;
  std::optional<std::string> auto_export_path;
};
template <class = void>
constexpr auto json_record(std::type_identity<ExportFolderSettings>) {
  using P = ExportFolderSettings;
  return json::record<P>("ExportFolderSettings", column("backup_folder_path", &P::backup_folder_path),
                         column("auto_export_path", &P::auto_export_path));
}

// The installation's identity, which a restore keeps.
struct InstallationSettings {
  std::optional<std::string> restaurant_uid;
};
template <class = void>
constexpr auto json_record(std::type_identity<InstallationSettings>) {
  return json::record<InstallationSettings>("InstallationSettings",
                                            column("restaurant_uid", &InstallationSettings::restaurant_uid));
}

// Stock moving with the kitchen.
struct StockSettings {
  std::optional<std::int64_t> auto_deduction_enabled;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockSettings>) {
  return json::record<StockSettings>("StockSettings",
                                     column("auto_deduction_enabled", &StockSettings::auto_deduction_enabled));
}

// The kitchen's food cost goal, in percent of revenue; none when not set.
struct FoodCostSettings {
  std::optional<double> food_cost_target_percent;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodCostSettings>) {
  return json::record<FoodCostSettings>(
      "FoodCostSettings", column("food_cost_target_percent", &FoodCostSettings::food_cost_target_percent));
}

// The stock checks' switches: low-stock (also per location and expiry)
// alerts and the automatic reorder with its quantity multiplier.
struct StockAlertSettings {
  std::optional<std::int64_t> low_stock_alert_enabled;
  std::optional<std::int64_t> auto_reorder_enabled;
  std::optional<double> reorder_quantity_multiplier;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockAlertSettings>) {
  using P = StockAlertSettings;
  return json::record<P>("StockAlertSettings", column("low_stock_alert_enabled", &P::low_stock_alert_enabled),
                         column("auto_reorder_enabled", &P::auto_reorder_enabled),
                         column("reorder_quantity_multiplier", &P::reorder_quantity_multiplier));
}

// How many days ahead a batch's expiry raises an alert.
struct ExpiryAlertSettings {
  std::optional<std::int64_t> expiry_alert_days;
};
template <class = void>
constexpr auto json_record(std::type_identity<ExpiryAlertSettings>) {
  return json::record<ExpiryAlertSettings>("ExpiryAlertSettings",
                                           column("expiry_alert_days", &ExpiryAlertSettings::expiry_alert_days));
}

// The days before expiry within which the expiry report marks an item
// critical, and warns of it.
struct ExpiryBandSettings {
  std::optional<std::int32_t> expiry_critical_days;
  std::optional<std::int32_t> expiry_warning_days;
};
template <class = void>
constexpr auto json_record(std::type_identity<ExpiryBandSettings>) {
  using P = ExpiryBandSettings;
  return json::record<P>("ExpiryBandSettings", column("expiry_critical_days", &P::expiry_critical_days),
                         column("expiry_warning_days", &P::expiry_warning_days));
}

// Shifts stamped on new orders.
struct ShiftSettings {
  std::optional<std::int64_t> shifts_enabled;
};
template <class = void>
constexpr auto json_record(std::type_identity<ShiftSettings>) {
  return json::record<ShiftSettings>("ShiftSettings", column("shifts_enabled", &ShiftSettings::shifts_enabled));
}

// The bar's wastage thresholds (percent of one bottle, per wastage type)
// and the food wastage a day may reach before the summary flags it.
struct WastageThresholdSettings {
  std::optional<double> wastage_threshold_spillage;
  std::optional<double> wastage_threshold_breakage;
  std::optional<double> wastage_threshold_comp;
  std::optional<double> wastage_threshold_tasting;
  std::optional<double> wastage_threshold_expired;
  std::optional<double> wastage_threshold_other;
  std::optional<double> food_wastage_daily_threshold;
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageThresholdSettings>) {
  using P = WastageThresholdSettings;
  return json::record<P>("WastageThresholdSettings", column("wastage_threshold_spillage", &P::wastage_threshold_spillage),
                         column("wastage_threshold_breakage", &P::wastage_threshold_breakage),
                         column("wastage_threshold_comp", &P::wastage_threshold_comp),
                         column("wastage_threshold_tasting", &P::wastage_threshold_tasting),
                         column("wastage_threshold_expired", &P::wastage_threshold_expired),
                         column("wastage_threshold_other", &P::wastage_threshold_other),
                         column("food_wastage_daily_threshold", &P::food_wastage_daily_threshold));
}

// The tax regime and the rates read outside an order's own snapshot.
struct TaxSettings {
  std::optional<std::string> tax_regime;
  std::optional<double> default_gst_rate;
  std::optional<double> liquor_vat_rate;
  std::optional<double> vat_rate;
  std::optional<double> vat_reduced_rate;
};
template <class = void>
constexpr auto json_record(std::type_identity<TaxSettings>) {
  using P = TaxSettings;
  return json::record<P>("TaxSettings", column("tax_regime", &P::tax_regime),
                         column("default_gst_rate", &P::default_gst_rate),
                         column("liquor_vat_rate", &P::liquor_vat_rate), column("vat_rate", &P::vat_rate),
                         column("vat_reduced_rate", &P::vat_reduced_rate));
}

// A customer's credit limit when the customer has none of its own, and
// whether the restaurant sells on credit at all.
struct CreditSettings {
  std::optional<double> default_credit_limit;
  std::optional<std::int64_t> credit_enabled;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreditSettings>) {
  using P = CreditSettings;
  return json::record<P>("CreditSettings", column("default_credit_limit", &P::default_credit_limit),
                         column("credit_enabled", &P::credit_enabled));
}

// Discount limits and approvals.
struct DiscountSettings {
  std::optional<double> max_discount_percent;
  std::optional<double> max_discount_amount;
  std::optional<double> discount_approval_threshold;
  std::optional<std::int64_t> require_pin_for_comp;
  std::optional<double> cashier_discount_limit_percent;
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscountSettings>) {
  using P = DiscountSettings;
  return json::record<P>("DiscountSettings", column("max_discount_percent", &P::max_discount_percent),
                         column("max_discount_amount", &P::max_discount_amount),
                         column("discount_approval_threshold", &P::discount_approval_threshold),
                         column("require_pin_for_comp", &P::require_pin_for_comp),
                         column("cashier_discount_limit_percent", &P::cashier_discount_limit_percent));
}

// The kitchen display's timing.
struct KdsSettings {
  std::optional<std::int32_t> kds_warning_threshold;
  std::optional<std::int32_t> kds_overdue_threshold;
};
template <class = void>
constexpr auto json_record(std::type_identity<KdsSettings>) {
  using P = KdsSettings;
  return json::record<P>("KdsSettings", column("kds_warning_threshold", &P::kds_warning_threshold),
                         column("kds_overdue_threshold", &P::kds_overdue_threshold));
}

// The switches that widen some roles' codes.
struct StaffRightsSettings {
  std::optional<std::int64_t> waiter_can_process_payment;
  std::optional<std::int64_t> kitchen_can_view_inventory;
};
template <class = void>
constexpr auto json_record(std::type_identity<StaffRightsSettings>) {
  using P = StaffRightsSettings;
  return json::record<P>("StaffRightsSettings", column("waiter_can_process_payment", &P::waiter_can_process_payment),
                         column("kitchen_can_view_inventory", &P::kitchen_can_view_inventory));
}

// When the housekeeping passes close stale KOTs and orders.
struct StaleWorkSettings {
  std::optional<std::int64_t> kot_auto_complete_minutes;
  std::optional<std::int64_t> stale_active_order_hours;
};
template <class = void>
constexpr auto json_record(std::type_identity<StaleWorkSettings>) {
  using P = StaleWorkSettings;
  return json::record<P>("StaleWorkSettings", column("kot_auto_complete_minutes", &P::kot_auto_complete_minutes),
                         column("stale_active_order_hours", &P::stale_active_order_hours));
}

// The checks a payment makes before it is taken.
struct PaymentCheckSettings {
  std::optional<std::int64_t> warn_kot_not_ready;
  std::optional<std::int64_t> require_gstin_for_payment;
  std::optional<std::string> gst_number;
  std::optional<std::int64_t> credit_enabled;
};
template <class = void>
constexpr auto json_record(std::type_identity<PaymentCheckSettings>) {
  using P = PaymentCheckSettings;
  return json::record<P>("PaymentCheckSettings", column("warn_kot_not_ready", &P::warn_kot_not_ready),
                         column("require_gstin_for_payment", &P::require_gstin_for_payment),
                         column("gst_number", &P::gst_number), column("credit_enabled", &P::credit_enabled));
}

// The warning levels of a settlement's fee and difference.
struct SettlementSettings {
  std::optional<double> settlement_fee_warn_pct_direct;
  std::optional<double> settlement_diff_warn_pct_direct;
  std::optional<double> settlement_fee_warn_pct_aggregator;
  std::optional<double> settlement_diff_warn_pct_aggregator;
};
template <class = void>
constexpr auto json_record(std::type_identity<SettlementSettings>) {
  using P = SettlementSettings;
  return json::record<P>("SettlementSettings",
                         column("settlement_fee_warn_pct_direct", &P::settlement_fee_warn_pct_direct),
                         column("settlement_diff_warn_pct_direct", &P::settlement_diff_warn_pct_direct),
                         column("settlement_fee_warn_pct_aggregator", &P::settlement_fee_warn_pct_aggregator),
                         column("settlement_diff_warn_pct_aggregator", &P::settlement_diff_warn_pct_aggregator));
}

// Which orders get a token number.
struct TokenNumberSettings {
  std::optional<std::int64_t> token_slip_enabled;
  std::optional<std::int64_t> token_slip_for_takeaway;
  std::optional<std::int64_t> token_slip_for_delivery;
  std::optional<std::int64_t> token_slip_for_dine_in;
};
template <class = void>
constexpr auto json_record(std::type_identity<TokenNumberSettings>) {
  using P = TokenNumberSettings;
  return json::record<P>("TokenNumberSettings", column("token_slip_enabled", &P::token_slip_enabled),
                         column("token_slip_for_takeaway", &P::token_slip_for_takeaway),
                         column("token_slip_for_delivery", &P::token_slip_for_delivery),
                         column("token_slip_for_dine_in", &P::token_slip_for_dine_in));
}

// Reservations, no-shows and the wait-list's estimate.
struct ReservationSettings {
  std::optional<std::int64_t> reservation_duration_minutes;
  std::optional<std::int64_t> reservation_buffer_minutes;
  std::optional<std::int64_t> max_reservations_per_slot;
  std::optional<std::int64_t> auto_no_show_enabled;
  std::optional<std::int64_t> no_show_grace_minutes;
  std::optional<std::int64_t> avg_table_turnover_minutes;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationSettings>) {
  using P = ReservationSettings;
  return json::record<P>("ReservationSettings",
                         column("reservation_duration_minutes", &P::reservation_duration_minutes),
                         column("reservation_buffer_minutes", &P::reservation_buffer_minutes),
                         column("max_reservations_per_slot", &P::max_reservations_per_slot),
                         column("auto_no_show_enabled", &P::auto_no_show_enabled),
                         column("no_show_grace_minutes", &P::no_show_grace_minutes),
                         column("avg_table_turnover_minutes", &P::avg_table_turnover_minutes));
}

// Whether the print relay starts with the program, and for which printer.
struct PrintRelaySettings {
  std::optional<std::int64_t> print_relay_enabled;
  std::optional<std::int64_t> print_relay_port;
  std::optional<std::string> printer_bill;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrintRelaySettings>) {
  using P = PrintRelaySettings;
  return json::record<P>("PrintRelaySettings", column("print_relay_enabled", &P::print_relay_enabled),
                         column("print_relay_port", &P::print_relay_port), column("printer_bill", &P::printer_bill));
}

// The KOT printer and its paper.
struct KotPrinterSettings {
  std::optional<std::string> printer_kot;
  std::optional<std::string> kot_paper_width;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotPrinterSettings>) {
  using P = KotPrinterSettings;
  return json::record<P>("KotPrinterSettings", column("printer_kot", &P::printer_kot),
                         column("kot_paper_width", &P::kot_paper_width));
}

// The bill printer and its paper, which reports and receipts print on too.
struct BillPrinterSettings {
  std::optional<std::string> printer_bill;
  std::optional<std::string> bill_paper_width;
};
template <class = void>
constexpr auto json_record(std::type_identity<BillPrinterSettings>) {
  using P = BillPrinterSettings;
  return json::record<P>("BillPrinterSettings", column("printer_bill", &P::printer_bill),
                         column("bill_paper_width", &P::bill_paper_width));
}

// The bill paper alone, for previews.
struct BillPaperSettings {
  std::optional<std::string> bill_paper_width;
};
template <class = void>
constexpr auto json_record(std::type_identity<BillPaperSettings>) {
  return json::record<BillPaperSettings>("BillPaperSettings",
                                         column("bill_paper_width", &BillPaperSettings::bill_paper_width));
}

// A token slip: the counter printer and the heading. The restaurant's name is
// required (a NULL one fails the read).
struct TokenSlipSettings {
  std::string restaurant_name;
  std::optional<std::string> printer_counter;
  std::optional<std::string> counter_paper_width;
  std::optional<std::string> currency;
  std::optional<std::string> locale;
};
template <class = void>
constexpr auto json_record(std::type_identity<TokenSlipSettings>) {
  using P = TokenSlipSettings;
  return json::record<P>("TokenSlipSettings", column("restaurant_name", &P::restaurant_name),
                         column("printer_counter", &P::printer_counter),
                         column("counter_paper_width", &P::counter_paper_width), column("currency", &P::currency),
                         column("locale", &P::locale));
}

// Every printer and paper the printer settings screen shows, with the relay.
struct PrinterColumns {
  std::optional<std::string> printer_bill;
  std::optional<std::string> printer_kot;
  std::optional<std::string> bill_paper_width;
  std::optional<std::string> kot_paper_width;
  std::optional<std::int32_t> print_relay_enabled;
  std::optional<std::int32_t> print_relay_port;
  std::optional<std::string> printer_counter;
  std::optional<std::string> counter_paper_width;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrinterColumns>) {
  using P = PrinterColumns;
  return json::record<P>("PrinterColumns", column("printer_bill", &P::printer_bill),
                         column("printer_kot", &P::printer_kot), column("bill_paper_width", &P::bill_paper_width),
                         column("kot_paper_width", &P::kot_paper_width),
                         column("print_relay_enabled", &P::print_relay_enabled),
                         column("print_relay_port", &P::print_relay_port),
                         column("printer_counter", &P::printer_counter),
                         column("counter_paper_width", &P::counter_paper_width));
}

// The relay's printer and port when it is started by hand.
struct RelayStartSettings {
  std::optional<std::string> printer_bill;
  std::optional<std::int32_t> print_relay_port;
};
template <class = void>
constexpr auto json_record(std::type_identity<RelayStartSettings>) {
  using P = RelayStartSettings;
  return json::record<P>("RelayStartSettings", column("printer_bill", &P::printer_bill),
                         column("print_relay_port", &P::print_relay_port));
}

// The heading of a receipt that is not a bill.
struct ReceiptHeaderSettings {
  std::optional<std::string> restaurant_name;
  std::optional<std::string> currency;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReceiptHeaderSettings>) {
  using P = ReceiptHeaderSettings;
  return json::record<P>("ReceiptHeaderSettings", column("restaurant_name", &P::restaurant_name),
                         column("currency", &P::currency));
}

// Every column a bill's settings are read with, in the order they are
// selected; the columns a bill does not print are still type-checked, and
// the columns without a fallback of their own (the name, currency, charges,
// prefixes) fail the read when NULL.
struct BillSettingsRow {
  std::int32_t id = 0;
  std::optional<std::string> app_name;
  std::string restaurant_name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> gst_number;
  std::optional<std::string> fssai_number;
  std::string currency;
  std::optional<std::string> locale;
  std::int32_t tax_inclusive = 0;
  std::optional<std::string> service_charge_type;
  double service_charge_percent = 0;
  std::optional<double> service_charge_amount;
  std::optional<std::int32_t> apply_service_charge_dine_in;
  std::optional<std::int32_t> apply_service_charge_takeaway;
  std::optional<std::int32_t> apply_service_charge_delivery;
  double packaging_charge = 0;
  std::optional<std::int32_t> apply_packaging_charge_dine_in;
  std::optional<std::int32_t> apply_packaging_charge_takeaway;
  std::optional<std::int32_t> apply_packaging_charge_delivery;
  double round_off_to = 0;
  std::string bill_prefix;
  std::string kot_prefix;
  std::optional<std::string> printer_bill;
  std::optional<std::string> printer_kot;
  std::optional<std::string> bill_paper_width;
  std::optional<std::string> kot_paper_width;
  std::optional<std::int32_t> require_pin_for_void;
  std::optional<std::int32_t> require_pin_for_refund;
  std::optional<double> max_discount_percent;
  std::optional<double> max_discount_amount;
  std::optional<double> discount_approval_threshold;
  std::optional<std::int32_t> enable_dine_in;
  std::optional<std::int32_t> enable_takeaway;
  std::optional<std::int32_t> enable_delivery;
  std::optional<std::int32_t> auto_deduction_enabled;
  std::optional<std::int32_t> low_stock_alert_enabled;
  std::optional<std::int32_t> kds_warning_threshold;
  std::optional<std::int32_t> kds_overdue_threshold;
  std::optional<std::int32_t> kds_heartbeat_interval;
  std::optional<std::int32_t> kds_inactivity_timeout;
  std::optional<std::int32_t> kds_max_connections;
  std::optional<std::string> state_code;
  std::optional<std::string> sac_code;
  std::optional<std::string> bill_footer_text;
  std::optional<std::string> token_slip_mode;
  std::optional<std::string> upi_id;
  std::optional<std::int32_t> upi_qr_on_bill;
  std::optional<std::string> tax_identification_number;
  std::optional<std::string> tax_region;
  std::optional<std::int32_t> skip_tax_for_aggregators;
};
template <class = void>
constexpr auto json_record(std::type_identity<BillSettingsRow>) {
  using P = BillSettingsRow;
  return json::record<P>(
      "BillSettingsRow", column("id", &P::id), column("app_name", &P::app_name),
      column("restaurant_name", &P::restaurant_name), column("address", &P::address), column("phone", &P::phone),
      column("gst_number", &P::gst_number), column("fssai_number", &P::fssai_number),
      column("currency", &P::currency), column("locale", &P::locale), column("tax_inclusive", &P::tax_inclusive),
      column("service_charge_type", &P::service_charge_type),
      column("service_charge_percent", &P::service_charge_percent),
      column("service_charge_amount", &P::service_charge_amount),
      column("apply_service_charge_dine_in", &P::apply_service_charge_dine_in),
      column("apply_service_charge_takeaway", &P::apply_service_charge_takeaway),
      column("apply_service_charge_delivery", &P::apply_service_charge_delivery),
      column("packaging_charge", &P::packaging_charge),
      column("apply_packaging_charge_dine_in", &P::apply_packaging_charge_dine_in),
      column("apply_packaging_charge_takeaway", &P::apply_packaging_charge_takeaway),
      column("apply_packaging_charge_delivery", &P::apply_packaging_charge_delivery),
      column("round_off_to", &P::round_off_to), column("bill_prefix", &P::bill_prefix),
      column("kot_prefix", &P::kot_prefix), column("printer_bill", &P::printer_bill),
      column("printer_kot", &P::printer_kot), column("bill_paper_width", &P::bill_paper_width),
      column("kot_paper_width", &P::kot_paper_width), column("require_pin_for_void", &P::require_pin_for_void),
      column("require_pin_for_refund", &P::require_pin_for_refund),
      column("max_discount_percent", &P::max_discount_percent),
      column("max_discount_amount", &P::max_discount_amount),
      column("discount_approval_threshold", &P::discount_approval_threshold),
      column("enable_dine_in", &P::enable_dine_in), column("enable_takeaway", &P::enable_takeaway),
      column("enable_delivery", &P::enable_delivery), column("auto_deduction_enabled", &P::auto_deduction_enabled),
      column("low_stock_alert_enabled", &P::low_stock_alert_enabled),
      column("kds_warning_threshold", &P::kds_warning_threshold),
      column("kds_overdue_threshold", &P::kds_overdue_threshold),
      column("kds_heartbeat_interval", &P::kds_heartbeat_interval),
      column("kds_inactivity_timeout", &P::kds_inactivity_timeout),
      column("kds_max_connections", &P::kds_max_connections), column("state_code", &P::state_code),
      column("sac_code", &P::sac_code), column("bill_footer_text", &P::bill_footer_text),
      column("token_slip_mode", &P::token_slip_mode), column("upi_id", &P::upi_id),
      column("upi_qr_on_bill", &P::upi_qr_on_bill), column("tax_identification_number", &P::tax_identification_number),
      column("tax_region", &P::tax_region), column("skip_tax_for_aggregators", &P::skip_tax_for_aggregators));
}

// What an order copies from the settings as it is created, so that later
// changes to the settings leave its bill as it was. The service charge's
// percent and the packaging charge have no fallback: NULL is copied as NULL.
struct OrderBillingSettings {
  std::optional<std::int64_t> tax_inclusive;
  std::optional<double> liquor_vat_rate;
  std::optional<std::string> service_charge_type;
  std::optional<double> service_charge_percent;
  std::optional<double> service_charge_amount;
  std::optional<std::int64_t> apply_service_charge_dine_in;
  std::optional<std::int64_t> apply_service_charge_takeaway;
  std::optional<std::int64_t> apply_service_charge_delivery;
  std::optional<double> packaging_charge;
  std::optional<std::int64_t> apply_packaging_charge_dine_in;
  std::optional<std::int64_t> apply_packaging_charge_takeaway;
  std::optional<std::int64_t> apply_packaging_charge_delivery;
  std::optional<std::int64_t> skip_tax_for_aggregators;
  std::optional<double> default_gst_rate;
  std::optional<std::string> tax_regime;
  std::optional<double> vat_rate;
  std::optional<double> vat_reduced_rate;
  std::optional<double> state_tax_rate;
  std::optional<double> city_tax_rate;
  std::optional<double> county_tax_rate;
  std::optional<double> alcohol_additional_tax_rate;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderBillingSettings>) {
  using P = OrderBillingSettings;
  return json::record<P>(
      "OrderBillingSettings", column("tax_inclusive", &P::tax_inclusive),
      column("liquor_vat_rate", &P::liquor_vat_rate), column("service_charge_type", &P::service_charge_type),
      column("service_charge_percent", &P::service_charge_percent),
      column("service_charge_amount", &P::service_charge_amount),
      column("apply_service_charge_dine_in", &P::apply_service_charge_dine_in),
      column("apply_service_charge_takeaway", &P::apply_service_charge_takeaway),
      column("apply_service_charge_delivery", &P::apply_service_charge_delivery),
      column("packaging_charge", &P::packaging_charge),
      column("apply_packaging_charge_dine_in", &P::apply_packaging_charge_dine_in),
      column("apply_packaging_charge_takeaway", &P::apply_packaging_charge_takeaway),
      column("apply_packaging_charge_delivery", &P::apply_packaging_charge_delivery),
      column("skip_tax_for_aggregators", &P::skip_tax_for_aggregators),
      column("default_gst_rate", &P::default_gst_rate), column("tax_regime", &P::tax_regime),
      column("vat_rate", &P::vat_rate), column("vat_reduced_rate", &P::vat_reduced_rate),
      column("state_tax_rate", &P::state_tax_rate), column("city_tax_rate", &P::city_tax_rate),
      column("county_tax_rate", &P::county_tax_rate),
      column("alcohol_additional_tax_rate", &P::alcohol_additional_tax_rate));
}

// Whether menu prices include tax, for the report figures.
struct TaxInclusiveSettings {
  std::optional<std::int64_t> tax_inclusive;
};
template <class = void>
constexpr auto json_record(std::type_identity<TaxInclusiveSettings>) {
  return json::record<TaxInclusiveSettings>("TaxInclusiveSettings",
                                            column("tax_inclusive", &TaxInclusiveSettings::tax_inclusive));
}

// Whether some delivery platform is switched on, so that the platform
// event processor runs.
struct AggregatorSwitchSettings {
  std::optional<std::int64_t> aggregator_enabled;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorSwitchSettings>) {
  return json::record<AggregatorSwitchSettings>(
      "AggregatorSwitchSettings", column("aggregator_enabled", &AggregatorSwitchSettings::aggregator_enabled));
}

// Whether aggregator orders are taxed at the aggregators' rate.
struct AggregatorTaxSettings {
  std::optional<std::int32_t> skip_tax_for_aggregators;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorTaxSettings>) {
  return json::record<AggregatorTaxSettings>(
      "AggregatorTaxSettings", column("skip_tax_for_aggregators", &AggregatorTaxSettings::skip_tax_for_aggregators));
}

// The restaurant's own GSTIN, printed on its tax returns.
struct GstinSettings {
  std::optional<std::string> gst_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<GstinSettings>) {
  return json::record<GstinSettings>("GstinSettings", column("gst_number", &GstinSettings::gst_number));
}

// The minutes after which the dashboard calls a KOT overdue.
struct KdsOverdueSettings {
  std::optional<std::int32_t> kds_overdue_threshold;
};
template <class = void>
constexpr auto json_record(std::type_identity<KdsOverdueSettings>) {
  return json::record<KdsOverdueSettings>(
      "KdsOverdueSettings", column("kds_overdue_threshold", &KdsOverdueSettings::kds_overdue_threshold));
}

// The restaurant's address and phone, printed on a purchase order.
struct ContactSettings {
  std::optional<std::string> address;
  std::optional<std::string> phone;
};
template <class = void>
constexpr auto json_record(std::type_identity<ContactSettings>) {
  return json::record<ContactSettings>("ContactSettings", column("address", &ContactSettings::address),
                                       column("phone", &ContactSettings::phone));
}

// The currency whose symbol a printed amount carries.
struct CurrencySettings {
  std::optional<std::string> currency;
};
template <class = void>
constexpr auto json_record(std::type_identity<CurrencySettings>) {
  return json::record<CurrencySettings>("CurrencySettings", column("currency", &CurrencySettings::currency));
}

// The loyalty programme. Every column is required: a NULL one fails the read,
// and the programme is on only when its flag is exactly 1.
struct LoyaltyProgramSettings {
  std::int64_t loyalty_enabled = 0;
  double points_per_rupee = 0;
  double redemption_rate = 0;
  double max_redemption_percent = 0;
  std::int32_t points_expiry_months = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<LoyaltyProgramSettings>) {
  using P = LoyaltyProgramSettings;
  return json::record<P>("LoyaltyProgramSettings", column("loyalty_enabled", &P::loyalty_enabled),
                         column("points_per_rupee", &P::points_per_rupee),
                         column("redemption_rate", &P::redemption_rate),
                         column("max_redemption_percent", &P::max_redemption_percent),
                         column("points_expiry_months", &P::points_expiry_months));
}

// The manager PIN's hash, for checking a PIN and asking whether one is set.
struct ManagerPinSettings {
  std::optional<std::string> manager_pin;
};
template <class = void>
constexpr auto json_record(std::type_identity<ManagerPinSettings>) {
  return json::record<ManagerPinSettings>("ManagerPinSettings", column("manager_pin", &ManagerPinSettings::manager_pin));
}

// The recovery key's hash, for a password recovery.
struct RecoveryKeySettings {
  std::optional<std::string> recovery_key_hash;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecoveryKeySettings>) {
  return json::record<RecoveryKeySettings>("RecoveryKeySettings",
                                           column("recovery_key_hash", &RecoveryKeySettings::recovery_key_hash));
}

// The day of the last LAN sync, which a database download keeps.
struct LanSyncSettings {
  std::optional<std::string> last_successful_lan_sync_date;
};
template <class = void>
constexpr auto json_record(std::type_identity<LanSyncSettings>) {
  return json::record<LanSyncSettings>(
      "LanSyncSettings", column("last_successful_lan_sync_date", &LanSyncSettings::last_successful_lan_sync_date));
}

// The cloud link: its address and its API key, stored encrypted.
struct CloudLinkSettings {
  std::optional<std::string> cloud_api_url;
  std::optional<std::string> cloud_api_key;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudLinkSettings>) {
  using P = CloudLinkSettings;
  return json::record<P>("CloudLinkSettings", column("cloud_api_url", &P::cloud_api_url),
                         column("cloud_api_key", &P::cloud_api_key));
}

// The cloud link as the status screen shows it.
struct CloudStatusSettings {
  std::optional<std::string> cloud_api_url;
  std::optional<std::string> cloud_api_key;
  std::optional<std::string> cloud_last_sync_at;
  std::optional<std::string> cloud_last_sync_status;
  std::optional<std::int64_t> cloud_full_sync_done;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudStatusSettings>) {
  using P = CloudStatusSettings;
  return json::record<P>("CloudStatusSettings", column("cloud_api_url", &P::cloud_api_url),
                         column("cloud_api_key", &P::cloud_api_key),
                         column("cloud_last_sync_at", &P::cloud_last_sync_at),
                         column("cloud_last_sync_status", &P::cloud_last_sync_status),
                         column("cloud_full_sync_done", &P::cloud_full_sync_done));
}

// Whether the cloud has had the whole history.
struct CloudBackfillDoneSettings {
  std::optional<std::int64_t> cloud_full_sync_done;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudBackfillDoneSettings>) {
  return json::record<CloudBackfillDoneSettings>(
      "CloudBackfillDoneSettings", column("cloud_full_sync_done", &CloudBackfillDoneSettings::cloud_full_sync_done));
}

// When the cloud last took a push whole.
struct CloudLastSyncSettings {
  std::optional<std::string> cloud_last_successful_sync_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudLastSyncSettings>) {
  return json::record<CloudLastSyncSettings>(
      "CloudLastSyncSettings",
      column("cloud_last_successful_sync_at", &CloudLastSyncSettings::cloud_last_successful_sync_at));
}

// The day the history's upload has reached.
struct CloudWatermarkSettings {
  std::optional<std::string> cloud_backfill_watermark;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudWatermarkSettings>) {
  return json::record<CloudWatermarkSettings>(
      "CloudWatermarkSettings", column("cloud_backfill_watermark", &CloudWatermarkSettings::cloud_backfill_watermark));
}

// The hashes of the settings and master data the cloud last took.
struct CloudChangeHashSettings {
  std::optional<std::string> cloud_settings_hash;
  std::optional<std::string> cloud_master_data_hash;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudChangeHashSettings>) {
  using P = CloudChangeHashSettings;
  return json::record<P>("CloudChangeHashSettings", column("cloud_settings_hash", &P::cloud_settings_hash),
                         column("cloud_master_data_hash", &P::cloud_master_data_hash));
}

// The local web server's kitchen-display socket: its ping period (seconds),
// the idle time after which it is closed (minutes), and how many sockets one
// display may hold.
struct KdsSocketSettings {
  std::optional<std::int32_t> kds_heartbeat_interval;
  std::optional<std::int32_t> kds_inactivity_timeout;
  std::optional<std::int32_t> kds_max_connections;
};
template <class = void>
constexpr auto json_record(std::type_identity<KdsSocketSettings>) {
  using P = KdsSocketSettings;
  return json::record<P>("KdsSocketSettings", column("kds_heartbeat_interval", &P::kds_heartbeat_interval),
                         column("kds_inactivity_timeout", &P::kds_inactivity_timeout),
                         column("kds_max_connections", &P::kds_max_connections));
}

// The restaurant's service code (SAC), which its bills print.
inline constexpr std::string_view kDefaultSacCode = "996331";
struct ServiceCodeSettings {
  std::optional<std::string> sac_code;
};
template <class = void>
constexpr auto json_record(std::type_identity<ServiceCodeSettings>) {
  return json::record<ServiceCodeSettings>("ServiceCodeSettings",
                                           column("sac_code", &ServiceCodeSettings::sac_code));
}

// What key custody keeps in the row: where the data key lives, the one
// secret of the row encrypted under it, and the audit key's backup.
struct KeyCustodySettings {
  std::optional<std::string> encryption_key_source;
  std::optional<std::string> cloud_api_key;
  std::optional<std::string> audit_key_seed;
  std::optional<std::string> audit_hmac_key_backup;
};
template <class = void>
constexpr auto json_record(std::type_identity<KeyCustodySettings>) {
  using P = KeyCustodySettings;
  return json::record<P>("KeyCustodySettings", column("encryption_key_source", &P::encryption_key_source),
                         column("cloud_api_key", &P::cloud_api_key), column("audit_key_seed", &P::audit_key_seed),
                         column("audit_hmac_key_backup", &P::audit_hmac_key_backup));
}

}  // namespace tavolyn::models
