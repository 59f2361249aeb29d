#include <gtest/gtest.h>

#include <string>

#include "commands/aggregator/aggregator_args.hpp"
#include "models/aggregator/reconciliation.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

constexpr const char* kSession =
    R"({"id":"r1","platform":"zomato","startDate":"2026-03-01","endDate":"2026-03-31","filename":"z.csv",)"
    R"("totalRows":6,"matchedCount":2,"mismatchCount":1,"missingInPosCount":3,"missingInPayoutCount":1,)"
    R"("resolvedCount":0,"disputedCount":0,"totalPayoutAmount":3092.0,"totalPosAmount":2050.8,)"
    R"("totalCommissionCsv":566.5,"totalCommissionExpected":375.0,"status":"matched","settlementRecordId":null,)"
    R"("createdBy":"u1","createdByName":"asha","createdAt":"2026-03-14 19:05:07","updatedAt":"2026-03-14 19:06:00"})";

AggregatorReconciliation session() {
  AggregatorReconciliation s;
  s.id = "r1";
  s.platform = "zomato";
  s.start_date = "2026-03-01";
  s.end_date = "2026-03-31";
  s.filename = "z.csv";
  s.total_rows = 6;
  s.matched_count = 2;
  s.mismatch_count = 1;
  s.missing_in_pos_count = 3;
  s.missing_in_payout_count = 1;
  s.total_payout_amount = 3092;
  s.total_pos_amount = 2050.8;
  s.total_commission_csv = 566.5;
  s.total_commission_expected = 375;
  s.status = "matched";
  s.created_by = "u1";
  s.created_by_name = "asha";
  s.created_at = "2026-03-14 19:05:07";
  s.updated_at = "2026-03-14 19:06:00";
  return s;
}

constexpr const char* kResult =
    R"({"id":"x1","reconciliationId":"r1","payoutRowId":null,"orderId":"o7","aggregatorOrderId":"ao-7",)"
    R"("platformOrderId":"Z-7","matchStatus":"missing_in_payout","csvOrderAmount":null,"csvCommission":null,)"
    R"("csvPayout":null,"posOrderAmount":150.0,"posCommission":45.0,"amountDifference":0.0,)"
    R"("commissionDifference":0.0,"payoutDifference":0.0,"resolutionStatus":"pending","disputeReason":null,)"
    R"("resolutionNotes":null,"resolvedBy":null,"resolvedByName":null,"resolvedAt":null,)"
    R"("createdAt":"2026-03-14 19:06:00"})";

constexpr const char* kPayoutRow =
    R"({"id":"p1","reconciliationId":"r1","platformOrderId":"Z-1","orderDate":"2026-03-02","orderAmount":500.0,)"
    R"("commissionAmount":50.0,"payoutAmount":450.0,"otherDeductions":0.0,"rawData":"{}","rowNumber":1,)"
    R"("createdAt":"2026-03-14 19:05:30"})";

constexpr const char* kPayoutInput =
    R"({"platformOrderId":"Z-1","orderDate":"2026-03-02","orderAmount":450.0,"commissionAmount":45.0,)"
    R"("payoutAmount":405.0,"otherDeductions":0.0,"rawData":"{}","rowNumber":3})";

TEST(ReconciliationRecords, TheCommandAndBundleFormsOfASessionWriteAlikeAndOnlyTheBundleCarriesNoUpdateTime) {
  expect_written(session(), kSession);

  auto bundle = json::from_json<SyncAggregatorReconciliation>(kSession);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  expect_written_and_read_back(*bundle, kSession);

  SyncAggregatorReconciliation unchanged = *bundle;
  unchanged.updated_at.reset();
  std::string without = kSession;
  without.replace(without.find(R"("2026-03-14 19:06:00")"), 21, "null");
  expect_written_and_read_back(unchanged, without);

  // A count beyond 32 bits is the command form's alone.
  AggregatorReconciliation big = session();
  big.total_rows = 3000000000;
  EXPECT_NE(json::to_json(big).find(R"("totalRows":3000000000,)"), std::string::npos);
}

TEST(ReconciliationRecords, BundleSessionReadingRules) {
  expect_read_rules<SyncAggregatorReconciliation>(
      with_value(kSession, "settlementRecordId", R"("S-1")"),
      {.required = {"id", "platform", "startDate", "endDate", "filename", "totalRows", "matchedCount",
                    "mismatchCount", "missingInPosCount", "missingInPayoutCount", "resolvedCount", "disputedCount",
                    "totalPayoutAmount", "totalPosAmount", "totalCommissionCsv", "totalCommissionExpected", "status",
                    "createdAt"},
       .values = {{"totalRows", "2147483647", "(read)"},
                  {"totalRows", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                  {"disputedCount", "2.0", "invalid type: floating point `2.0`, expected i32"},
                  {"totalPosAmount", "2050", "(read)"}},
       .lengths = strict_lengths<SyncAggregatorReconciliation>(
           "invalid length 21, expected struct SyncAggregatorReconciliation with 22 elements")});
}

TEST(ReconciliationRecords, ResultAndPayoutRowReadingRules) {
  std::string full_result = with_value(with_value(kResult, "disputeReason", R"("other")"), "payoutRowId", R"("p1")");
  expect_read_rules<SyncAggregatorReconResult>(
      full_result,
      {.required = {"id", "reconciliationId", "matchStatus", "amountDifference", "commissionDifference",
                    "payoutDifference", "resolutionStatus", "createdAt"},
       .values = {{"csvPayout", "12", "(read)"}},
       .lengths = strict_lengths<SyncAggregatorReconResult>(
           "invalid length 21, expected struct SyncAggregatorReconResult with 22 elements")});
  EXPECT_EQ(text_error<SyncAggregatorReconResult>(without_key(kResult, "resolutionStatus")),
            "missing field `resolutionStatus`");

  expect_read_rules<SyncAggregatorPayoutRow>(
      kPayoutRow,
      {.required = {"id", "reconciliationId", "orderAmount", "commissionAmount", "payoutAmount", "otherDeductions",
                    "createdAt"},
       .values = {{"rowNumber", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                  {"orderAmount", "500", "(read)"}},
       .lengths = strict_lengths<SyncAggregatorPayoutRow>(
           "invalid length 10, expected struct SyncAggregatorPayoutRow with 11 elements")});
}

TEST(ReconciliationRecords, APayoutRowInputTakesAnyNumberForAmountsAndOnlyAnIntegerRowNumber) {
  using commands::PayoutRowInput;
  expect_read_rules<PayoutRowInput>(
      kPayoutInput,
      {.required = {"platformOrderId", "orderAmount", "commissionAmount", "payoutAmount", "otherDeductions"},
       .values = {{"orderAmount", "450", "(read)"},
                  {"orderAmount", R"("450")", R"(invalid type: string "450", expected f64)"},
                  {"payoutAmount", "null", "invalid type: null, expected f64"},
                  {"rowNumber", "3.5", "invalid type: floating point `3.5`, expected i64"},
                  {"rowNumber", "3.0", "invalid type: floating point `3.0`, expected i64"},
                  {"rowNumber", "9223372036854775807", "(read)"},
                  {"rowNumber", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"}},
       .lengths = strict_lengths<PayoutRowInput>("invalid length 7, expected struct PayoutRowInput with 8 elements")});

  auto bare = json::from_json<PayoutRowInput>(
      R"({"platformOrderId":"Z-1","orderAmount":450,"commissionAmount":0,"payoutAmount":450,"otherDeductions":0})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_EQ(bare->order_amount, 450.0);
  EXPECT_FALSE(bare->order_date);
  EXPECT_FALSE(bare->raw_data);
  EXPECT_FALSE(bare->row_number);
}

TEST(ReconciliationRecords, TheImportCountAndADetailWithoutResults) {
  expect_written(PayoutImportResult{7}, R"({"importedCount":7})");
  expect_written(ReconciliationDetail{session(), {}},
                 std::string(R"({"reconciliation":)") + kSession + R"(,"results":[]})");
  auto result = json::from_json<SyncAggregatorReconResult>(kResult);
  ASSERT_TRUE(result.ok()) << result.error();
  expect_written(ReconciliationDetail{session(), {*result}},
                 std::string(R"({"reconciliation":)") + kSession + R"(,"results":[)" + kResult + "]}");
}

class ReconciliationRows : public RowTest {};

// Counts are 64-bit for the commands and 32-bit for the bundle.
TEST_F(ReconciliationRows, ASessionRowReadsWithWideCountsAndFailsOnANull) {
  exec("INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, total_rows, "
       "total_pos_amount, created_at, updated_at) VALUES ('r1', 'zomato', '2026-03-01', '2026-03-31', '', 3000000000, "
       "2050, 'a', 'b')");
  const char* select =
      "SELECT id, platform, start_date, end_date, filename, total_rows, matched_count, mismatch_count, "
      "missing_in_pos_count, missing_in_payout_count, resolved_count, disputed_count, total_payout_amount, "
      "total_pos_amount, total_commission_csv, total_commission_expected, status, settlement_record_id, created_by, "
      "created_by_name, created_at, updated_at FROM aggregator_reconciliations";
  auto wide = conn().query_map(select, RowReader<AggregatorReconciliation>{});
  ASSERT_TRUE(wide.ok()) << wide.error().text();
  EXPECT_EQ(wide->at(0).total_rows, 3000000000);
  EXPECT_EQ(wide->at(0).total_pos_amount, 2050.0);
  EXPECT_FALSE(conn().query_map(select, RowReader<SyncAggregatorReconciliation>{}).ok());

  exec("UPDATE aggregator_reconciliations SET total_rows = 1, matched_count = NULL");
  EXPECT_FALSE(conn().query_map(select, RowReader<AggregatorReconciliation>{}).ok());
  exec("UPDATE aggregator_reconciliations SET matched_count = 'two'");
  EXPECT_FALSE(conn().query_map(select, RowReader<AggregatorReconciliation>{}).ok());
}

}  // namespace
}  // namespace tavolyn::models::testing
