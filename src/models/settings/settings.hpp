/*
 * Keeps one list of settings members and turns it into two types, a full record of plain values
 * and an update of optional ones, and then describes each to the JSON layer. The descriptions are
 * built from shared runs of fields, each binding a key, a column and a member pointer. A
 * `json_record` overload names its runs in the wanted order, `settings_record` chains them, and
 * the innermost step calls `json::record` once with the fields of all the runs. The work is done
 * on templates and constexpr functions, so there is no table to set up and no mutable state. A new
 * shared setting needs a member in `SettingsValues` and a field in one of the runs; both types
 * then pick it up.
 */
#pragma once
// The restaurant's settings: row 1 of `settings` as the front end receives
// it, and the argument `input` of `update_settings`. Each key is its column
// in camelCase. The meaning, defaults and validation of each setting belong
// to the settings commands. An operation that needs only a few settings
// reads them through a projection (projections.hpp, settings_reads.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// The settings that an update may give, as a record holds them (Slot = the
// type itself) or as an update gives them (Slot = optional: absent or null
// means no value given). Optional texts stay optional in both.
template <template <class> class Slot>
struct SettingsValues {
  // restaurant profile
  Slot<std::string> app_name{};
  // The `{}` on these members matters for the plain types: a record built in code starts with
  // false, 0 and empty texts instead of indeterminate values, and an update starts with every slot
  // empty. These are only C++ starting values, not the restaurant's defaults.
  Slot<std::string> restaurant_name{};
  // Written as `std::optional` outside `Slot`, because passing an optional through `Slot` would
  // give the update an optional of an optional. In the update an empty one therefore looks the
  // same whether the key was null or left out.
  std::optional<std::string> address{};
  std::optional<std::string> phone{};
  std::optional<std::string> gst_number{};
  std::optional<std::string> fssai_number{};
  // currency and locale
  Slot<std::string> currency{};
  Slot<std::string> locale{};
  // tax
  Slot<bool> tax_inclusive{};
  // charges and rounding
  Slot<std::string> service_charge_type{};
  Slot<double> service_charge_percent{};
  // Amounts are binary doubles like the percentages, so a decimal such as 0.1 is held as the
  // nearest representable value. Sums of them can differ in the last digits from the decimal
  // result, which matters to code that compares totals for equality.
  Slot<double> service_charge_amount{};
  // One flag for each order type, and a separate set of three for the packaging charge below. The
  // two sets are independent: a record can apply the service charge to dine-in only and the
  // packaging charge to delivery only.
  Slot<bool> apply_service_charge_dine_in{};
  Slot<bool> apply_service_charge_takeaway{};
  Slot<bool> apply_service_charge_delivery{};
  Slot<double> packaging_charge{};
  Slot<bool> apply_packaging_charge_dine_in{};
  Slot<bool> apply_packaging_charge_takeaway{};
  Slot<bool> apply_packaging_charge_delivery{};
  // The type admits zero, which is also the starting value, as well as negatives. Code that
  // divides by this member has to rule those out first.
  Slot<double> round_off_to{};
  // numbering
  Slot<std::string> bill_prefix{};
  Slot<std::string> kot_prefix{};
  // printing
  std::optional<std::string> printer_bill{};
  std::optional<std::string> printer_kot{};
  // The paper widths are texts, not numbers, so they can't be compared or calculated with before
  // being parsed, and they may be absent.
  std::optional<std::string> bill_paper_width{};
  std::optional<std::string> kot_paper_width{};
  // manager approval
  Slot<bool> require_pin_for_void{};
  Slot<bool> require_pin_for_refund{};
  // discounts
  Slot<double> max_discount_percent{};
  Slot<double> max_discount_amount{};
  Slot<double> discount_approval_threshold{};
  // order types
  Slot<bool> enable_dine_in{};
  Slot<bool> enable_takeaway{};
  Slot<bool> enable_delivery{};
  // inventory
  Slot<bool> auto_deduction_enabled{};
  Slot<bool> low_stock_alert_enabled{};
  // kitchen display
  Slot<std::int32_t> kds_warning_threshold{};
  // A plain number beside the warning threshold. The type puts no order between the two, so a
  // record can hold an overdue threshold below the warning one.
  Slot<std::int32_t> kds_overdue_threshold{};
  Slot<std::int32_t> kds_heartbeat_interval{};
  Slot<std::int32_t> kds_inactivity_timeout{};
  Slot<std::int32_t> kds_max_connections{};
  // KOT
  Slot<bool> kot_ready_sound_enabled{};
  Slot<std::int32_t> kot_auto_complete_minutes{};
  // loyalty
  Slot<bool> loyalty_enabled{};
  Slot<double> points_per_rupee{};
  // Held as a double, like the points rate, so fractions such as 0.25 are possible, while the
  // expiry below counts whole months.
  Slot<double> redemption_rate{};
  Slot<double> max_redemption_percent{};
  Slot<std::int32_t> points_expiry_months{};
  // staff rights
  Slot<bool> waiter_can_process_payment{};
  // discounts
  Slot<double> cashier_discount_limit_percent{};
  // inventory
  Slot<bool> kitchen_can_view_inventory{};
  // manager approval
  Slot<bool> require_pin_for_comp{};
  // day end
  Slot<bool> auto_export_enabled{};
  // Can be empty while `auto_export_enabled` is true, since the flag and the path are separate
  // members. Code that exports has to look at both.
  std::optional<std::string> auto_export_path{};
  // A single text, not a vector, and the same goes for the reports below. Code that needs separate
  // entries has to split it itself.
  Slot<std::string> auto_export_formats{};
  Slot<std::string> auto_export_reports{};
  // KOT
  Slot<bool> warn_kot_not_ready{};
  // billing
  Slot<bool> require_gstin_for_payment{};
  Slot<bool> require_receipt_print{};
  // tax
  std::optional<std::string> state_code{};
  std::optional<std::string> sac_code{};
  std::optional<std::string> bill_footer_text{};
  Slot<bool> skip_tax_for_aggregators{};
  Slot<double> liquor_vat_rate{};
  Slot<double> default_gst_rate{};
  // wastage
  Slot<double> food_wastage_daily_threshold{};
  Slot<double> wastage_threshold_spillage{};
  Slot<double> wastage_threshold_breakage{};
  Slot<double> wastage_threshold_comp{};
  Slot<double> wastage_threshold_tasting{};
  Slot<double> wastage_threshold_expired{};
  Slot<double> wastage_threshold_other{};
  // token slips
  Slot<bool> token_slip_enabled{};
  Slot<std::string> token_slip_mode{};
  Slot<bool> token_slip_for_takeaway{};
  Slot<bool> token_slip_for_delivery{};
  Slot<bool> token_slip_for_dine_in{};
  // printing
  std::optional<std::string> printer_counter{};
  std::optional<std::string> counter_paper_width{};
  // sign-in and lock
  Slot<std::int32_t> auto_lock_timeout_minutes{};
  // printing
  Slot<bool> print_preview_enabled{};
  // UPI
  std::optional<std::string> upi_id{};
  // Independent of `upi_id`: the flag can be true while the id is absent, so code that prints the
  // code needs both.
  Slot<bool> upi_qr_on_bill{};
  // backups
  Slot<bool> backup_enabled{};
  std::optional<std::string> backup_folder_path{};
  Slot<std::int32_t> backup_retention_count{};
  Slot<std::int32_t> backup_interval_hours{};
  // sign-in and lock
  Slot<std::string> default_login_mode{};
  // aggregators
  Slot<bool> show_aggregator_button{};
  // day end
  Slot<bool> auto_print_z_report{};
  // shifts
  Slot<bool> shifts_enabled{};
  // reservations
  Slot<std::int32_t> reservation_duration_minutes{};
  Slot<std::int32_t> reservation_buffer_minutes{};
  Slot<bool> auto_no_show_enabled{};
  Slot<std::int32_t> no_show_grace_minutes{};
  Slot<std::int32_t> max_reservations_per_slot{};
  Slot<std::int32_t> avg_table_turnover_minutes{};
  // tax regime
  Slot<std::string> tax_regime{};
  // The rates stand side by side whatever `tax_regime` says. A record carries the VAT rates and
  // the state, city and county rates at once, and choosing between them is left to the code that
  // reads it.
  Slot<double> vat_rate{};
  Slot<double> vat_reduced_rate{};
  Slot<double> state_tax_rate{};
  Slot<double> city_tax_rate{};
  Slot<double> county_tax_rate{};
  Slot<double> alcohol_additional_tax_rate{};
  Slot<std::string> tax_identification_number{};
  Slot<std::string> tax_region{};
  // customer credit
  Slot<bool> credit_enabled{};
  Slot<double> default_credit_limit{};
  // business day
  Slot<std::int32_t> business_day_start_hour{};
  // purchasing
  Slot<bool> auto_reorder_enabled{};
  Slot<double> reorder_quantity_multiplier{};
  // settlements
  Slot<double> settlement_fee_warn_pct_direct{};
  // Direct and aggregator settlements each have their own fee and difference limits, four members
  // in all. Take the pair with the matching suffix, as the types are the same and the compiler
  // can't notice a mix-up.
  Slot<double> settlement_fee_warn_pct_aggregator{};
  Slot<double> settlement_diff_warn_pct_direct{};
  Slot<double> settlement_diff_warn_pct_aggregator{};
  // payments
  Slot<std::string> card_networks{};
};

namespace detail::settings {
// Hands the type back unchanged. `SettingsValues` takes a template as its parameter, so even "no
// wrapping" has to be a template: `Given<double>` is `double`.
template <class T>
using Given = T;
// The wrapping counterpart: `Maybe<double>` is `std::optional<double>`, so a given 0 or false
// stays distinct from no value given.
template <class T>
using Maybe = std::optional<T>;
}  // namespace detail::settings

// Adds to the shared values the members that an update must not carry. As they are declared here
// and not in the base, `UpdateSettingsInput` has no place to put them.
struct Settings : SettingsValues<detail::settings::Given> {
  // Starts at 1, the number of the single settings row, so a record built in code already names
  // the right row.
  std::int32_t id = 1;
  // The state of the last backup and the installation's identity: shown,
  // never set through an update.
  std::optional<std::string> last_backup_at;
  std::optional<std::string> last_backup_error;
  // Not optional, unlike its neighbours: with no failures the count is 0 instead of absent.
  std::int32_t backup_consecutive_failures = 0;
  std::optional<std::string> restaurant_uid;
};

// A type of its own, not an alias, so it has its own `json_record` overload and its own name. It
// adds no members, and a default-built one gives no value for any setting.
struct UpdateSettingsInput : SettingsValues<detail::settings::Maybe> {};

namespace detail::settings {
// The runs of keys that the record and the input share; the input places the
// tax-regime run straight after the default GST rate, the record near its end.
template <class V>
inline constexpr auto restaurant_through_gst_rate = [](auto next) {
  using json::field;
  // The order of these calls, not the order of the members above, sets the order of the fields in
  // the record. Key, column and member are three separate spellings, and the compiler checks only
  // the member: a mistyped key or column still compiles. A member missing from every run compiles
  // too, but stays out of both descriptions.
  return next(
      field("appName", &V::app_name).column("app_name"),
      field("restaurantName", &V::restaurant_name).column("restaurant_name"),
      field("address", &V::address).column("address"),
      field("phone", &V::phone).column("phone"),
      field("gstNumber", &V::gst_number).column("gst_number"),
      field("fssaiNumber", &V::fssai_number).column("fssai_number"),
      field("currency", &V::currency).column("currency"),
      field("locale", &V::locale).column("locale"),
      field("taxInclusive", &V::tax_inclusive).column("tax_inclusive"),
      field("serviceChargeType", &V::service_charge_type).column("service_charge_type"),
      field("serviceChargePercent", &V::service_charge_percent).column("service_charge_percent"),
      field("serviceChargeAmount", &V::service_charge_amount).column("service_charge_amount"),
      field("applyServiceChargeDineIn", &V::apply_service_charge_dine_in).column("apply_service_charge_dine_in"),
      field("applyServiceChargeTakeaway", &V::apply_service_charge_takeaway).column("apply_service_charge_takeaway"),
      field("applyServiceChargeDelivery", &V::apply_service_charge_delivery).column("apply_service_charge_delivery"),
      field("packagingCharge", &V::packaging_charge).column("packaging_charge"),
      field("applyPackagingChargeDineIn", &V::apply_packaging_charge_dine_in).column("apply_packaging_charge_dine_in"),
      field("applyPackagingChargeTakeaway", &V::apply_packaging_charge_takeaway).column("apply_packaging_charge_takeaway"),
      field("applyPackagingChargeDelivery", &V::apply_packaging_charge_delivery).column("apply_packaging_charge_delivery"),
      field("roundOffTo", &V::round_off_to).column("round_off_to"),
      field("billPrefix", &V::bill_prefix).column("bill_prefix"),
      field("kotPrefix", &V::kot_prefix).column("kot_prefix"),
      field("printerBill", &V::printer_bill).column("printer_bill"),
      field("printerKot", &V::printer_kot).column("printer_kot"),
      field("billPaperWidth", &V::bill_paper_width).column("bill_paper_width"),
      field("kotPaperWidth", &V::kot_paper_width).column("kot_paper_width"),
      field("requirePinForVoid", &V::require_pin_for_void).column("require_pin_for_void"),
      field("requirePinForRefund", &V::require_pin_for_refund).column("require_pin_for_refund"),
      field("maxDiscountPercent", &V::max_discount_percent).column("max_discount_percent"),
      field("maxDiscountAmount", &V::max_discount_amount).column("max_discount_amount"),
      field("discountApprovalThreshold", &V::discount_approval_threshold).column("discount_approval_threshold"),
      field("enableDineIn", &V::enable_dine_in).column("enable_dine_in"),
      field("enableTakeaway", &V::enable_takeaway).column("enable_takeaway"),
      field("enableDelivery", &V::enable_delivery).column("enable_delivery"),
      field("autoDeductionEnabled", &V::auto_deduction_enabled).column("auto_deduction_enabled"),
      field("lowStockAlertEnabled", &V::low_stock_alert_enabled).column("low_stock_alert_enabled"),
      field("kdsWarningThreshold", &V::kds_warning_threshold).column("kds_warning_threshold"),
      field("kdsOverdueThreshold", &V::kds_overdue_threshold).column("kds_overdue_threshold"),
      field("kdsHeartbeatInterval", &V::kds_heartbeat_interval).column("kds_heartbeat_interval"),
      field("kdsInactivityTimeout", &V::kds_inactivity_timeout).column("kds_inactivity_timeout"),
      field("kdsMaxConnections", &V::kds_max_connections).column("kds_max_connections"),
      field("kotReadySoundEnabled", &V::kot_ready_sound_enabled).column("kot_ready_sound_enabled"),
      field("kotAutoCompleteMinutes", &V::kot_auto_complete_minutes).column("kot_auto_complete_minutes"),
      field("loyaltyEnabled", &V::loyalty_enabled).column("loyalty_enabled"),
      field("pointsPerRupee", &V::points_per_rupee).column("points_per_rupee"),
      field("redemptionRate", &V::redemption_rate).column("redemption_rate"),
      field("maxRedemptionPercent", &V::max_redemption_percent).column("max_redemption_percent"),
      field("pointsExpiryMonths", &V::points_expiry_months).column("points_expiry_months"),
      field("waiterCanProcessPayment", &V::waiter_can_process_payment).column("waiter_can_process_payment"),
      field("cashierDiscountLimitPercent", &V::cashier_discount_limit_percent).column("cashier_discount_limit_percent"),
      field("kitchenCanViewInventory", &V::kitchen_can_view_inventory).column("kitchen_can_view_inventory"),
      field("requirePinForComp", &V::require_pin_for_comp).column("require_pin_for_comp"),
      field("autoExportEnabled", &V::auto_export_enabled).column("auto_export_enabled"),
      field("autoExportPath", &V::auto_export_path).column("auto_export_path"),
      field("autoExportFormats", &V::auto_export_formats).column("auto_export_formats"),
      field("autoExportReports", &V::auto_export_reports).column("auto_export_reports"),
      field("warnKotNotReady", &V::warn_kot_not_ready).column("warn_kot_not_ready"),
      field("requireGstinForPayment", &V::require_gstin_for_payment).column("require_gstin_for_payment"),
      field("requireReceiptPrint", &V::require_receipt_print).column("require_receipt_print"),
      field("stateCode", &V::state_code).column("state_code"),
      field("sacCode", &V::sac_code).column("sac_code"),
      field("billFooterText", &V::bill_footer_text).column("bill_footer_text"),
      field("skipTaxForAggregators", &V::skip_tax_for_aggregators).column("skip_tax_for_aggregators"),
      field("liquorVatRate", &V::liquor_vat_rate).column("liquor_vat_rate"),
      field("defaultGstRate", &V::default_gst_rate).column("default_gst_rate"));
};

// A run is a constexpr generic lambda kept as a variable template. `V` picks the base whose
// members it points to, so the same text yields pointers to `double` for the record and to
// `std::optional<double>` for the update.
template <class V>
inline constexpr auto wastage_through_backups = [](auto next) {
  using json::field;
  // This run has to end with the backup interval, because the record places its own backup fields
  // straight after it. Fields added below that point would come between the two groups.
  return next(
      field("foodWastageDailyThreshold", &V::food_wastage_daily_threshold).column("food_wastage_daily_threshold"),
      field("wastageThresholdSpillage", &V::wastage_threshold_spillage).column("wastage_threshold_spillage"),
      field("wastageThresholdBreakage", &V::wastage_threshold_breakage).column("wastage_threshold_breakage"),
      field("wastageThresholdComp", &V::wastage_threshold_comp).column("wastage_threshold_comp"),
      field("wastageThresholdTasting", &V::wastage_threshold_tasting).column("wastage_threshold_tasting"),
      field("wastageThresholdExpired", &V::wastage_threshold_expired).column("wastage_threshold_expired"),
      field("wastageThresholdOther", &V::wastage_threshold_other).column("wastage_threshold_other"),
      field("tokenSlipEnabled", &V::token_slip_enabled).column("token_slip_enabled"),
      field("tokenSlipMode", &V::token_slip_mode).column("token_slip_mode"),
      field("tokenSlipForTakeaway", &V::token_slip_for_takeaway).column("token_slip_for_takeaway"),
      field("tokenSlipForDelivery", &V::token_slip_for_delivery).column("token_slip_for_delivery"),
      field("tokenSlipForDineIn", &V::token_slip_for_dine_in).column("token_slip_for_dine_in"),
      field("printerCounter", &V::printer_counter).column("printer_counter"),
      field("counterPaperWidth", &V::counter_paper_width).column("counter_paper_width"),
      field("autoLockTimeoutMinutes", &V::auto_lock_timeout_minutes).column("auto_lock_timeout_minutes"),
      field("printPreviewEnabled", &V::print_preview_enabled).column("print_preview_enabled"),
      field("upiId", &V::upi_id).column("upi_id"),
      field("upiQrOnBill", &V::upi_qr_on_bill).column("upi_qr_on_bill"),
      field("backupEnabled", &V::backup_enabled).column("backup_enabled"),
      field("backupFolderPath", &V::backup_folder_path).column("backup_folder_path"),
      field("backupRetentionCount", &V::backup_retention_count).column("backup_retention_count"),
      field("backupIntervalHours", &V::backup_interval_hours).column("backup_interval_hours"));
};

// Kept apart from the run before it, although the update joins the two directly, because the
// record has four fields of its own between them.
template <class V>
inline constexpr auto login_through_reservations = [](auto next) {
  using json::field;
  return next(
      field("defaultLoginMode", &V::default_login_mode).column("default_login_mode"),
      field("showAggregatorButton", &V::show_aggregator_button).column("show_aggregator_button"),
      field("autoPrintZReport", &V::auto_print_z_report).column("auto_print_z_report"),
      field("shiftsEnabled", &V::shifts_enabled).column("shifts_enabled"),
      field("reservationDurationMinutes", &V::reservation_duration_minutes).column("reservation_duration_minutes"),
      field("reservationBufferMinutes", &V::reservation_buffer_minutes).column("reservation_buffer_minutes"),
      field("autoNoShowEnabled", &V::auto_no_show_enabled).column("auto_no_show_enabled"),
      field("noShowGraceMinutes", &V::no_show_grace_minutes).column("no_show_grace_minutes"),
      field("maxReservationsPerSlot", &V::max_reservations_per_slot).column("max_reservations_per_slot"),
      field("avgTableTurnoverMinutes", &V::avg_table_turnover_minutes).column("avg_table_turnover_minutes"));
};

// A separate run because its place differs. In the record its first field is the 103rd, after 1 +
// 65 + 22 + 4 + 10 others; in the update it is the 66th, straight after the first run. The
// variable shares its name with a member, but `&V::tax_regime` looks inside `V` and so finds the
// member.
template <class V>
inline constexpr auto tax_regime = [](auto next) {
  using json::field;
  return next(
      field("taxRegime", &V::tax_regime).column("tax_regime"),
      field("vatRate", &V::vat_rate).column("vat_rate"),
      field("vatReducedRate", &V::vat_reduced_rate).column("vat_reduced_rate"),
      field("stateTaxRate", &V::state_tax_rate).column("state_tax_rate"),
      field("cityTaxRate", &V::city_tax_rate).column("city_tax_rate"),
      field("countyTaxRate", &V::county_tax_rate).column("county_tax_rate"),
      field("alcoholAdditionalTaxRate", &V::alcohol_additional_tax_rate).column("alcohol_additional_tax_rate"),
      field("taxIdentificationNumber", &V::tax_identification_number).column("tax_identification_number"),
      field("taxRegion", &V::tax_region).column("tax_region"));
};

// Last in both types, so a field added at its end becomes the last field of the record and of the
// update alike.
template <class V>
inline constexpr auto credit_through_payments = [](auto next) {
  using json::field;
  return next(
      field("creditEnabled", &V::credit_enabled).column("credit_enabled"),
      field("defaultCreditLimit", &V::default_credit_limit).column("default_credit_limit"),
      field("businessDayStartHour", &V::business_day_start_hour).column("business_day_start_hour"),
      field("autoReorderEnabled", &V::auto_reorder_enabled).column("auto_reorder_enabled"),
      field("reorderQuantityMultiplier", &V::reorder_quantity_multiplier).column("reorder_quantity_multiplier"),
      field("settlementFeeWarnPctDirect", &V::settlement_fee_warn_pct_direct).column("settlement_fee_warn_pct_direct"),
      field("settlementFeeWarnPctAggregator", &V::settlement_fee_warn_pct_aggregator).column("settlement_fee_warn_pct_aggregator"),
      field("settlementDiffWarnPctDirect", &V::settlement_diff_warn_pct_direct).column("settlement_diff_warn_pct_direct"),
      field("settlementDiffWarnPctAggregator", &V::settlement_diff_warn_pct_aggregator).column("settlement_diff_warn_pct_aggregator"),
      field("cardNetworks", &V::card_networks).column("card_networks"));
};

// Hands `sink` the fields of every run, in order. Each run calls the step it
// is given with its own fields, so that the record's hundred-odd fields are
// never gathered into one tuple and taken apart again: that took every unit
// including this header a quarter of a minute to compile.
template <class Sink>
constexpr auto join_runs(Sink sink) {
  // Ends the recursion. With no runs left, the sink already holds the fields of all the earlier
  // ones, so it is called without arguments.
  return sink();
}
template <class Sink, class Run, class... Rest>
constexpr auto join_runs(Sink sink, Run run, Rest... rest) {
  // With runs A (a1, a2) and B (b1), A calls this lambda with a1, a2. The new sink remembers them
  // and B runs next, which wraps that sink again with b1. The final empty call then unwinds to
  // `sink(a1, a2, b1)`. Earlier fields are put before `later`, and that keeps the order of the
  // runs.
  return run([=](auto... fields) {
    return join_runs([=](auto... later) { return sink(fields..., later...); }, rest...);
  });
}

template <class R, class... Runs>
constexpr auto settings_record(std::string_view name, Runs... runs) {
  // The name is captured here so that the sink takes nothing but fields. `R` is given explicitly
  // because the fields can't supply it: their member pointers belong to the `SettingsValues` base
  // for the shared runs.
  return join_runs([name](auto... fields) { return json::record<R>(name, fields...); }, runs...);
}

// A run of fields that only one of the two declares.
template <class... Fields>
constexpr auto run_of(Fields... fields) {
  // Captures by copy, because the lambda is returned and outlives the parameters. Its shape
  // matches the shared runs, so `join_runs` treats both kinds alike.
  return [=](auto next) { return next(fields...); };
}
}  // namespace detail::settings

// The argument carries only a type, which selects the overload. As `Settings` is a template
// argument of it, argument-dependent lookup can find this function in the namespace of the models.
// The unused template parameter makes it a template, so its body is instantiated only where it is
// used and not in every unit that includes the header.
template <class = void>
constexpr auto json_record(std::type_identity<Settings>) {
  using namespace detail::settings;
  using json::field;
  using V = SettingsValues<Given>;
  using S = Settings;
  // Seven runs, 1 + 65 + 22 + 4 + 10 + 9 + 10 = 121 fields. The shared runs take `V`, the base
  // that declares their members, while the two `run_of` groups use `S`, since those members exist
  // only in `Settings`.
  return settings_record<S>("Settings",
      run_of(field("id", &S::id).column("id")),
      restaurant_through_gst_rate<V>,
      wastage_through_backups<V>,
      run_of(field("lastBackupAt", &S::last_backup_at).column("last_backup_at"),
             field("lastBackupError", &S::last_backup_error).column("last_backup_error"),
             field("backupConsecutiveFailures", &S::backup_consecutive_failures)
                 .column("backup_consecutive_failures"),
             field("restaurantUid", &S::restaurant_uid).column("restaurant_uid")),
      login_through_reservations<V>,
      tax_regime<V>,
      credit_through_payments<V>);
}

template <class = void>
constexpr auto json_record(std::type_identity<UpdateSettingsInput>) {
  using namespace detail::settings;
  using V = SettingsValues<Maybe>;
  // The same five shared runs with `Maybe` slots, 116 fields, and no `run_of`: the id, the backup
  // state and the installation's identity have no key here.
  return settings_record<UpdateSettingsInput>("UpdateSettingsInput", restaurant_through_gst_rate<V>, tax_regime<V>,
                                              wastage_through_backups<V>, login_through_reservations<V>,
                                              credit_through_payments<V>);
}

}  // namespace tavolyn::models
