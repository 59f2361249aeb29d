#include <gtest/gtest.h>

#include "models/record_checks.hpp"
#include "models/settings/settings.hpp"
#include "models/row.hpp"

namespace tavolyn::models::testing {
namespace {

// Every setting holds a value of its own (optional texts alternate between a
// value and none), so that a field in the wrong place or of the wrong kind
// shows in the text.
Settings distinct_settings() {
  Settings s;
  s.id = 1;
  s.app_name = "t2";
  s.restaurant_name = "t3";
  s.address = "o4";
  s.gst_number = "o6";
  s.currency = "t8";
  s.locale = "t9";
  s.tax_inclusive = false;
  s.service_charge_type = "t11";
  s.service_charge_percent = 12.5;
  s.service_charge_amount = 13.5;
  s.apply_service_charge_dine_in = false;
  s.apply_service_charge_takeaway = true;
  s.apply_service_charge_delivery = false;
  s.packaging_charge = 17.5;
  s.apply_packaging_charge_dine_in = true;
  s.apply_packaging_charge_takeaway = false;
  s.apply_packaging_charge_delivery = false;
  s.round_off_to = 21.5;
  s.bill_prefix = "t22";
  s.kot_prefix = "t23";
  s.printer_bill = "o24";
  s.bill_paper_width = "o26";
  s.require_pin_for_void = false;
  s.require_pin_for_refund = false;
  s.max_discount_percent = 30.5;
  s.max_discount_amount = 31.5;
  s.discount_approval_threshold = 32.5;
  s.enable_dine_in = true;
  s.enable_takeaway = false;
  s.enable_delivery = false;
  s.auto_deduction_enabled = true;
  s.low_stock_alert_enabled = false;
  s.kds_warning_threshold = 38;
  s.kds_overdue_threshold = 39;
  s.kds_heartbeat_interval = 40;
  s.kds_inactivity_timeout = 41;
  s.kds_max_connections = 42;
  s.kot_ready_sound_enabled = false;
  s.kot_auto_complete_minutes = 44;
  s.loyalty_enabled = true;
  s.points_per_rupee = 46.5;
  s.redemption_rate = 47.5;
  s.max_redemption_percent = 48.5;
  s.points_expiry_months = 49;
  s.waiter_can_process_payment = false;
  s.cashier_discount_limit_percent = 51.5;
  s.kitchen_can_view_inventory = false;
  s.require_pin_for_comp = false;
  s.auto_export_enabled = true;
  s.auto_export_formats = "t56";
  s.auto_export_reports = "t57";
  s.warn_kot_not_ready = false;
  s.require_gstin_for_payment = false;
  s.require_receipt_print = true;
  s.sac_code = "o62";
  s.skip_tax_for_aggregators = false;
  s.liquor_vat_rate = 65.5;
  s.default_gst_rate = 66.5;
  s.food_wastage_daily_threshold = 67.5;
  s.wastage_threshold_spillage = 68.5;
  s.wastage_threshold_breakage = 69.5;
  s.wastage_threshold_comp = 70.5;
  s.wastage_threshold_tasting = 71.5;
  s.wastage_threshold_expired = 72.5;
  s.wastage_threshold_other = 73.5;
  s.token_slip_enabled = false;
  s.token_slip_mode = "t75";
  s.token_slip_for_takeaway = false;
  s.token_slip_for_delivery = false;
  s.token_slip_for_dine_in = true;
  s.counter_paper_width = "o80";
  s.auto_lock_timeout_minutes = 81;
  s.print_preview_enabled = false;
  s.upi_qr_on_bill = true;
  s.backup_enabled = false;
  s.backup_folder_path = "o86";
  s.backup_retention_count = 87;
  s.backup_interval_hours = 88;
  s.last_backup_error = "o90";
  s.backup_consecutive_failures = 91;
  s.restaurant_uid = "o92";
  s.default_login_mode = "t93";
  s.show_aggregator_button = false;
  s.auto_print_z_report = false;
  s.shifts_enabled = true;
  s.reservation_duration_minutes = 97;
  s.reservation_buffer_minutes = 98;
  s.auto_no_show_enabled = true;
  s.no_show_grace_minutes = 100;
  s.max_reservations_per_slot = 101;
  s.avg_table_turnover_minutes = 102;
  s.tax_regime = "t103";
  s.vat_rate = 104.5;
  s.vat_reduced_rate = 105.5;
  s.state_tax_rate = 106.5;
  s.city_tax_rate = 107.5;
  s.county_tax_rate = 108.5;
  s.alcohol_additional_tax_rate = 109.5;
  s.tax_identification_number = "t110";
  s.tax_region = "t111";
  s.credit_enabled = false;
  s.default_credit_limit = 113.5;
  s.business_day_start_hour = 114;
  s.auto_reorder_enabled = false;
  s.reorder_quantity_multiplier = 116.5;
  s.settlement_fee_warn_pct_direct = 117.5;
  s.settlement_fee_warn_pct_aggregator = 118.5;
  s.settlement_diff_warn_pct_direct = 119.5;
  s.settlement_diff_warn_pct_aggregator = 120.5;
  s.card_networks = "t121";
  return s;
}

constexpr const char* kSettings =
    R"({"id":1,"appName":"t2","restaurantName":"t3","address":"o4","phone":null,"gstNumber":"o6",)"
    R"("fssaiNumber":null,"currency":"t8","locale":"t9","taxInclusive":false,"serviceChargeType":"t11",)"
    R"("serviceChargePercent":12.5,"serviceChargeAmount":13.5,"applyServiceChargeDineIn":false,)"
    R"("applyServiceChargeTakeaway":true,"applyServiceChargeDelivery":false,"packagingCharge":17.5,)"
    R"("applyPackagingChargeDineIn":true,"applyPackagingChargeTakeaway":false,)"
    R"("applyPackagingChargeDelivery":false,"roundOffTo":21.5,"billPrefix":"t22","kotPrefix":"t23",)"
    R"("printerBill":"o24","printerKot":null,"billPaperWidth":"o26","kotPaperWidth":null,)"
    R"("requirePinForVoid":false,"requirePinForRefund":false,"maxDiscountPercent":30.5,)"
    R"("maxDiscountAmount":31.5,"discountApprovalThreshold":32.5,"enableDineIn":true,"enableTakeaway":false,)"
    R"("enableDelivery":false,"autoDeductionEnabled":true,"lowStockAlertEnabled":false,)"
    R"("kdsWarningThreshold":38,"kdsOverdueThreshold":39,"kdsHeartbeatInterval":40,"kdsInactivityTimeout":41,)"
    R"("kdsMaxConnections":42,"kotReadySoundEnabled":false,"kotAutoCompleteMinutes":44,"loyaltyEnabled":true,)"
    R"("pointsPerRupee":46.5,"redemptionRate":47.5,"maxRedemptionPercent":48.5,"pointsExpiryMonths":49,)"
    R"("waiterCanProcessPayment":false,"cashierDiscountLimitPercent":51.5,"kitchenCanViewInventory":false,)"
    R"("requirePinForComp":false,"autoExportEnabled":true,"autoExportPath":null,"autoExportFormats":"t56",)"
    R"("autoExportReports":"t57","warnKotNotReady":false,"requireGstinForPayment":false,)"
    R"("requireReceiptPrint":true,"stateCode":null,"sacCode":"o62","billFooterText":null,)"
    R"("skipTaxForAggregators":false,"liquorVatRate":65.5,"defaultGstRate":66.5,)"
    R"("foodWastageDailyThreshold":67.5,"wastageThresholdSpillage":68.5,"wastageThresholdBreakage":69.5,)"
    R"("wastageThresholdComp":70.5,"wastageThresholdTasting":71.5,"wastageThresholdExpired":72.5,)"
    R"("wastageThresholdOther":73.5,"tokenSlipEnabled":false,"tokenSlipMode":"t75",)"
    R"("tokenSlipForTakeaway":false,"tokenSlipForDelivery":false,"tokenSlipForDineIn":true,)"
    R"("printerCounter":null,"counterPaperWidth":"o80","autoLockTimeoutMinutes":81,"printPreviewEnabled":false,)"
    R"("upiId":null,"upiQrOnBill":true,"backupEnabled":false,"backupFolderPath":"o86",)"
    R"("backupRetentionCount":87,"backupIntervalHours":88,"lastBackupAt":null,"lastBackupError":"o90",)"
    R"("backupConsecutiveFailures":91,"restaurantUid":"o92","defaultLoginMode":"t93",)"
    R"("showAggregatorButton":false,"autoPrintZReport":false,"shiftsEnabled":true,)"
    R"("reservationDurationMinutes":97,"reservationBufferMinutes":98,"autoNoShowEnabled":true,)"
    R"("noShowGraceMinutes":100,"maxReservationsPerSlot":101,"avgTableTurnoverMinutes":102,"taxRegime":"t103",)"
    R"("vatRate":104.5,"vatReducedRate":105.5,"stateTaxRate":106.5,"cityTaxRate":107.5,"countyTaxRate":108.5,)"
    R"("alcoholAdditionalTaxRate":109.5,"taxIdentificationNumber":"t110","taxRegion":"t111",)"
    R"("creditEnabled":false,"defaultCreditLimit":113.5,"businessDayStartHour":114,"autoReorderEnabled":false,)"
    R"("reorderQuantityMultiplier":116.5,"settlementFeeWarnPctDirect":117.5,)"
    R"("settlementFeeWarnPctAggregator":118.5,"settlementDiffWarnPctDirect":119.5,)"
    R"("settlementDiffWarnPctAggregator":120.5,"cardNetworks":"t121"})";

// The keys of the update input in their positions.
const std::vector<std::string> kInputKeys = {
    "appName", "restaurantName", "address", "phone", "gstNumber", "fssaiNumber", "currency", "locale",
    "taxInclusive", "serviceChargeType", "serviceChargePercent", "serviceChargeAmount",
    "applyServiceChargeDineIn", "applyServiceChargeTakeaway", "applyServiceChargeDelivery",
    "packagingCharge", "applyPackagingChargeDineIn", "applyPackagingChargeTakeaway",
    "applyPackagingChargeDelivery", "roundOffTo", "billPrefix", "kotPrefix", "printerBill",
    "printerKot", "billPaperWidth", "kotPaperWidth", "requirePinForVoid", "requirePinForRefund",
    "maxDiscountPercent", "maxDiscountAmount", "discountApprovalThreshold", "enableDineIn",
    "enableTakeaway", "enableDelivery", "autoDeductionEnabled", "lowStockAlertEnabled",
    "kdsWarningThreshold", "kdsOverdueThreshold", "kdsHeartbeatInterval", "kdsInactivityTimeout",
    "kdsMaxConnections", "kotReadySoundEnabled", "kotAutoCompleteMinutes", "loyaltyEnabled",
    "pointsPerRupee", "redemptionRate", "maxRedemptionPercent", "pointsExpiryMonths",
    "waiterCanProcessPayment", "cashierDiscountLimitPercent", "kitchenCanViewInventory",
    "requirePinForComp", "autoExportEnabled", "autoExportPath", "autoExportFormats",
    "autoExportReports", "warnKotNotReady", "requireGstinForPayment", "requireReceiptPrint",
    "stateCode", "sacCode", "billFooterText", "skipTaxForAggregators", "liquorVatRate",
    "defaultGstRate", "taxRegime", "vatRate", "vatReducedRate", "stateTaxRate", "cityTaxRate",
    "countyTaxRate", "alcoholAdditionalTaxRate", "taxIdentificationNumber", "taxRegion",
    "foodWastageDailyThreshold", "wastageThresholdSpillage", "wastageThresholdBreakage",
    "wastageThresholdComp", "wastageThresholdTasting", "wastageThresholdExpired",
    "wastageThresholdOther", "tokenSlipEnabled", "tokenSlipMode", "tokenSlipForTakeaway",
    "tokenSlipForDelivery", "tokenSlipForDineIn", "printerCounter", "counterPaperWidth",
    "autoLockTimeoutMinutes", "printPreviewEnabled", "upiId", "upiQrOnBill", "backupEnabled",
    "backupFolderPath", "backupRetentionCount", "backupIntervalHours", "defaultLoginMode",
    "showAggregatorButton", "autoPrintZReport", "shiftsEnabled", "reservationDurationMinutes",
    "reservationBufferMinutes", "autoNoShowEnabled", "noShowGraceMinutes", "maxReservationsPerSlot",
    "avgTableTurnoverMinutes", "creditEnabled", "defaultCreditLimit", "businessDayStartHour",
    "autoReorderEnabled", "reorderQuantityMultiplier", "settlementFeeWarnPctDirect",
    "settlementFeeWarnPctAggregator", "settlementDiffWarnPctDirect", "settlementDiffWarnPctAggregator",
    "cardNetworks"};

TEST(SettingsRecord, EveryKeyInItsPlaceWithNullForNoValue) {
  EXPECT_EQ(json::Codec<Settings>::N, 121u);
  expect_written_and_read_back(distinct_settings(), kSettings);
}

TEST(SettingsInput, AcceptsTheSettingsKeysInItsOwnOrder) {
  ASSERT_EQ(kInputKeys.size(), 116u);
  // The record's text read as an input: the five record-only keys are
  // skipped, and written back the values stand in the input's order.
  auto in = json::from_json<UpdateSettingsInput>(kSettings);
  ASSERT_TRUE(in.ok()) << in.error();
  json::Value record = object_tree(kSettings);
  json::Object ordered;
  for (const auto& key : kInputKeys) {
    const json::Value* v = record.find(key);
    ASSERT_NE(v, nullptr) << key;
    ordered.push_back({key, *v});
  }
  const std::string input_text = json::to_string(json::Value(std::move(ordered)));
  EXPECT_EQ(json::to_json(*in), input_text);
  // The array form follows the same positions.
  auto by_position = json::from_json<UpdateSettingsInput>(array_form<UpdateSettingsInput>(input_text, 116));
  ASSERT_TRUE(by_position.ok()) << by_position.error();
  EXPECT_EQ(json::to_json(*by_position), input_text);
  EXPECT_EQ(by_position->tax_regime, distinct_settings().tax_regime);
}

TEST(SettingsInput, EveryKeyIsOptionalAndRecordOnlyKeysHaveNoEffect) {
  auto one = json::from_json<UpdateSettingsInput>(R"({"taxInclusive":true,"restaurantUid":"x","lastBackupAt":"y",)"
                                                  R"("id":7,"TaxRegime":"simple_vat"})");
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one->tax_inclusive, true);
  UpdateSettingsInput only_tax_inclusive;
  only_tax_inclusive.tax_inclusive = true;
  EXPECT_EQ(json::to_json(*one), json::to_json(only_tax_inclusive));
  std::string empty_text = json::to_json(UpdateSettingsInput{});
  EXPECT_EQ(std::count(empty_text.begin(), empty_text.end(), ':'), 116);
  EXPECT_EQ(empty_text.find("true"), std::string::npos);

  EXPECT_EQ(text_error<UpdateSettingsInput>(R"({"vatRate":5,"vatRate":6})"), "duplicate field `vatRate`");
  EXPECT_EQ(text_error<UpdateSettingsInput>(R"({"kdsMaxConnections":"10"})"),
            R"(invalid type: string "10", expected i32)");
  EXPECT_EQ(text_error<UpdateSettingsInput>(R"({"taxInclusive":"yes"})"),
            R"(invalid type: string "yes", expected a boolean)");
  EXPECT_EQ(text_error<UpdateSettingsInput>(R"({"kotAutoCompleteMinutes":2.5})"),
            "invalid type: floating point `2.5`, expected i32");
  EXPECT_EQ(text_error<UpdateSettingsInput>(R"({"address":null,"vatRate":null})"), "(read)");
}

using SettingsRow = RowTest;

TEST_F(SettingsRow, RowOneOfAFreshDatabase) {
  if (!has_columns("SELECT app_name, fssai_number, card_networks, settlement_diff_warn_pct_aggregator, "
                   "restaurant_uid, backup_consecutive_failures FROM settings")) {
    GTEST_SKIP() << "the later settings columns arrive with the migrations";
  }
  auto rows = conn().query_map("SELECT * FROM settings WHERE id = 1", models::RowReader<Settings>{});
  ASSERT_TRUE(rows.ok()) << rows.error().text();
  ASSERT_EQ(rows->size(), 1u);
  const Settings& s = rows->front();
  EXPECT_EQ(s.id, 1);
  EXPECT_EQ(s.tax_regime, "india_gst");
  EXPECT_EQ(s.kot_paper_width, "width80mm");
  std::string text = json::to_json(s);
  EXPECT_NE(text.find(R"("loyaltyEnabled":false,"pointsPerRupee":0.1,)"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavolyn::models::testing
