// Payments' road through the browser host: a bill paid in two parts, a share
// taken back (the page's event socket hears that the order owes again), the
// drawer's cash entries and a shift, each command called as the page calls it.

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "crypto/credentials.hpp"
#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/money/payment.hpp"
#include "models/money/settlement.hpp"
#include "models/money/shift.hpp"

namespace tavolyn::payments {
namespace {

using PaymentsRoadTest = testing::HostRoadTest;

TEST_F(PaymentsRoadTest, ABillIsPaidAShareTakenBackAndTheDrawerCounted) {
  exec("UPDATE settings SET token_slip_enabled = 1;"
       "INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at, updated_at) "
       "VALUES ('o-500', 'T1-001', 'takeaway', 'active', 500, '2025-03-14', '2025-03-14T09:00:00+05:30', "
       "'2025-03-14T09:00:00+05:30');");
  // 500 handed over for 300 gives the 200 of change checked below.
  auto cash = invoke("create_payment", R"("input":{"orderId":"o-500","amount":300,"paymentMethod":"cash",)"
                                       R"("receivedAmount":500,"idempotencyKey":"k1"})");
  ASSERT_EQ(cash.first, 200u) << cash.second;
  auto first = json::from_json<models::CreatePaymentResult>(cash.second);
  ASSERT_TRUE(first.ok()) << cash.second;
  EXPECT_EQ(first->change_amount, 200.0);

  // After the 300 in cash, 200.00 is left, so 200.02 is refused. The message ends in a bracket and
  // a quote, which would close a plain raw string too early, hence the x in its delimiters.
  EXPECT_EQ(invoke("create_payment", R"("input":{"orderId":"o-500","amount":200.02,"paymentMethod":"card",)"
                                     R"("idempotencyKey":"k2"})"),
            std::make_pair(400u, std::string(R"x("Payment amount (200.02) exceeds remaining balance (200.00)")x")));
  auto card = invoke("create_payment", R"("input":{"orderId":"o-500","amount":200,"paymentMethod":"card",)"
                                       R"("cardNetwork":"MasterCard","idempotencyKey":"k3"})");
  ASSERT_EQ(card.first, 200u) << card.second;
  EXPECT_NE(card.second.find(R"("status":"completed")"), std::string::npos) << card.second;
  // The closing brace belongs to the search: it pins the number to exactly 1, where a bare 1 would
  // also be found in 10 or 12.
  EXPECT_NE(card.second.find(R"("tokenNumber":1})"), std::string::npos) << card.second;

  auto summary = invoke("get_payment_summary", R"("orderId":"o-500")");
  ASSERT_EQ(summary.first, 200u) << summary.second;
  // The whole text is compared, so the order of the fields and the form of the numbers count too.
  // Under byMethod card stands before cash although the cash was paid first.
  EXPECT_EQ(summary.second, R"({"orderId":"o-500","grandTotal":500.0,"totalPaid":500.0,"remaining":0.0,)"
                            R"("isFullyPaid":true,"byMethod":{"card":200.0,"cash":300.0},"overpaid":0.0})");
  auto listed = invoke("get_payments", R"("orderId":"o-500")");
  ASSERT_EQ(listed.first, 200u);
  auto payments = json::from_json<std::vector<models::Payment>>(listed.second);
  ASSERT_TRUE(payments.ok());
  ASSERT_EQ(payments->size(), 2u);

  // Opened only after the payments, so the first event read is the one the cancellation sends.
  open_events();
  auto cancelled = invoke("cancel_payment", R"("id":")" + first->id + R"(","reason":"Customer changed payment method")");
  ASSERT_EQ(cancelled.first, 200u) << cancelled.second;
  // With the 300 in cash taken back, the card's 200 remains and the order owes 500 - 200 = 300
  // again.
  EXPECT_EQ(next_event(), std::make_pair(std::string("order:partially_paid"),
                                         std::string(R"({"orderId":"o-500","orderNumber":"T1-001",)"
                                                     R"("remainingAmount":300.0,"cancelledPaymentMethod":"cash",)"
                                                     R"("cancelledPaymentAmount":300.0,"totalPaid":200.0})")));

  auto entry = invoke("add_cash_entry", R"("input":{"entryType":"cash_in","amount":500,"reason":"Safe Drop"})");
  ASSERT_EQ(entry.first, 200u) << entry.second;
  auto stored = json::from_json<models::CashEntry>(entry.second);
  ASSERT_TRUE(stored.ok());
  // Asks for the day the entry was stored under, not a fixed date, so the test holds whatever day
  // the entry was given.
  auto entries = invoke("get_cash_entries", R"("date":")" + stored->business_date + R"(")");
  ASSERT_EQ(entries.first, 200u);
  EXPECT_NE(entries.second.find(stored->id), std::string::npos);
  // The reply is a JSON string, so the id comes back in quotes.
  EXPECT_EQ(invoke("delete_cash_entry", R"("entryId":")" + stored->id + R"(")"),
            std::make_pair(200u, "\"" + stored->id + "\""));

  auto opened = invoke("open_shift", R"("input":{"openingCash":1000})");
  ASSERT_EQ(opened.first, 200u) << opened.second;
  auto shift = json::from_json<models::Shift>(opened.second);
  ASSERT_TRUE(shift.ok());
  auto current = invoke("get_current_shift", "");
  ASSERT_EQ(current.first, 200u);
  EXPECT_NE(current.second.find(shift->id), std::string::npos);
  ASSERT_EQ(invoke("get_shift_summary", R"("shiftId":")" + shift->id + R"(")").first, 200u);
  auto closed = invoke("close_shift", R"("shiftId":")" + shift->id + R"(","input":{"closingCash":1000})");
  ASSERT_EQ(closed.first, 200u) << closed.second;
  EXPECT_NE(closed.second.find(R"("status":"closed")"), std::string::npos);
  auto history = invoke("get_shift_history", "");
  ASSERT_EQ(history.first, 200u);
  EXPECT_NE(history.second.find(shift->id), std::string::npos);
}


TEST_F(PaymentsRoadTest, ADayOfCardPaymentsIsSettledAgainstTheGatewaysRate) {
  std::string seed;
  // Four card payments of 250 through one gateway make the day's 1000, each on an order of its own
  // so that the bills are paid exactly.
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    seed += "INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at, "
            "updated_at) VALUES ('o" + n + "', 'T1-00" + n + "', 'takeaway', 'completed', 250, '2025-03-14', "
            "'2025-03-14T09:00:00+05:30', '2025-03-14T09:00:00+05:30');"
            "INSERT INTO payments (id, order_id, amount, payment_method, status, gateway_name) VALUES ('p" + n +
            "', 'o" + n + "', 250, 'card', 'completed', 'HDFC');";
  }
  exec(seed);

  // On the four payments this rate expects 1000 x 1.8 % = 18 plus 4 x 0.5 = 2, which are the 20 of
  // fees in the check below.
  auto rate = invoke("create_gateway_rate",
                     R"("input":{"paymentMethod":"card","gatewayName":"HDFC","ratePercent":1.8,"perTxnFee":0.5})");
  ASSERT_EQ(rate.first, 200u) << rate.second;
  auto created = json::from_json<models::GatewayRate>(rate.second);
  ASSERT_TRUE(created.ok()) << rate.second;
  // The same method and gateway again: a different percentage does not make it a different rate.
  EXPECT_EQ(invoke("create_gateway_rate",
                   R"("input":{"paymentMethod":"card","gatewayName":"HDFC","ratePercent":2,"perTxnFee":0})"),
            std::make_pair(400u, std::string(R"("A gateway rate for 'card' / 'HDFC' / '' already exists.")")));

  // Ends in a comma, so the amounts can be added straight after it.
  const std::string day = R"("settlementDate":"2025-03-14","paymentMethod":"card","gatewayName":"HDFC",)";
  auto checked = invoke("validate_settlement", R"("input":{)" + day + R"("settledAmount":900,"gatewayFees":10})");
  ASSERT_EQ(checked.first, 200u) << checked.second;
  // 1000 taken less 900 settled less 10 in fees leaves 90 unexplained, which is 9 % of 1000 and
  // above the 2 % threshold. The breakdown is JSON text inside a JSON string, so its quotes arrive
  // escaped. The message is an ordinary literal because a raw one would not turn the \x escapes
  // into bytes.
  EXPECT_EQ(checked.second,
            R"({"posAmount":1000.0,"difference":90.0,"warnings":[{"code":"LARGE_DIFFERENCE","message":)"
            "\"Unexplained discrepancy of 90.00 (9.0% of POS amount) \xE2\x80\x94 threshold for card/UPI/wallet is "
            "2.0%.\"}],"
            R"("expectedFees":20.0,"expectedFeeBreakdown":"{\"card_network\":\"\",\"per_txn_fee\":0.5,)"
            R"(\"rate_component\":18.0,\"rate_percent\":1.8,\"total\":20.0,\"txn_component\":2.0,\"txn_count\":4}",)"
            R"("txnCount":4})");

  // A warning nobody has acknowledged is no error: the reply is still 200, and the saved field
  // alone tells that nothing was kept. A caller that looks at the status only would miss it.
  auto unacknowledged = invoke("record_settlement", R"("input":{)" + day + R"("settledAmount":900,"gatewayFees":10})");
  ASSERT_EQ(unacknowledged.first, 200u);
  EXPECT_NE(unacknowledged.second.find(R"("saved":false)"), std::string::npos) << unacknowledged.second;
  // The same figures with the warning's code acknowledged, and now the record is kept.
  auto saved = invoke("record_settlement", R"("input":{)" + day +
                                               R"("settledAmount":900,"gatewayFees":10,)"
                                               R"("warningsAcknowledged":["LARGE_DIFFERENCE"]})");
  ASSERT_EQ(saved.first, 200u) << saved.second;
  auto result = json::from_json<models::SettlementSaveResult>(saved.second);
  ASSERT_TRUE(result.ok() && result->saved) << saved.second;

  auto report = invoke("get_settlement_report", R"("startDate":"2025-03-14","endDate":"2025-03-14",)"
                                                R"("methodFilter":null,"gatewayFilter":"HDFC","statusFilter":null)");
  ASSERT_EQ(report.first, 200u) << report.second;
  auto read = json::from_json<models::SettlementReport>(report.second);
  ASSERT_TRUE(read.ok()) << report.second;
  ASSERT_EQ(read->lines.size(), 1u);
  EXPECT_EQ(read->lines[0].record_id, result->record.id);
  // The fees really charged, 10 on 1000, make 1 %. The expected 20 would have given 2 %.
  EXPECT_DOUBLE_EQ(read->summary.avg_fee_percent, 1.0);

  const std::string record = R"("recordId":")" + result->record.id + "\"";
  auto disputed = invoke("update_settlement_status", record + R"(,"status":"disputed","notes":null)");
  ASSERT_EQ(disputed.first, 200u) << disputed.second;
  EXPECT_NE(disputed.second.find(R"("status":"disputed")"), std::string::npos);
  // Being disputed does not keep a record from being deleted.
  EXPECT_EQ(invoke("delete_settlement_record", record),
            std::make_pair(200u, std::string(R"("Settlement record deleted.")")));

  const std::string id = R"("id":")" + created->id + "\"";
  // Sends the percentage alone, so an update may leave out the fields it does not change.
  ASSERT_EQ(invoke("update_gateway_rate", id + R"(,"input":{"ratePercent":2})").first, 200u);
  EXPECT_EQ(invoke("delete_gateway_rate", id), std::make_pair(200u, std::string(R"("Gateway rate deactivated.")")));
  // The rate is switched off and its row stays: the list no longer shows it, yet the seeding below
  // still finds the row and adds nothing in its place.
  EXPECT_EQ(invoke("get_gateway_rates", ""), std::make_pair(200u, std::string("[]")));
  EXPECT_EQ(invoke("auto_seed_gateway_rates", ""), std::make_pair(200u, std::string("[]")));  // HDFC has its row
}

// A cashier takes payments but neither keeps the fee schedule nor reconciles the bank:
// every rate and settlement command refuses them before it reads anything.
TEST_F(PaymentsRoadTest, RatesAndSettlementsAskForTheirPermissionsThroughTheHost) {
  std::string cashier;
  {
    // The braces end the hold on the connection once the session is made, before the host's
    // commands need the database.
    auto conn = test_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    testing::ensure_auth_schema(**conn);
    auto session = auth::create_session(**conn, commands::Services{}, testing::kCashierId, "cashier", std::nullopt);
    ASSERT_TRUE(session.ok()) << session.error();
    cashier = session->token;
  }
  // No comma at the end this time, since the closing brace follows directly where it is used.
  const std::string day = R"("settlementDate":"2025-03-14","paymentMethod":"card","settledAmount":1,"gatewayFees":0)";
  // No rate r1 or settlement s1 was ever stored. That the reply speaks of the permission, and not
  // of a missing record, shows the permission is checked first.
  const std::pair<const char*, std::string> calls[] = {
      {"get_gateway_rates", ""},
      {"create_gateway_rate", R"("input":{"paymentMethod":"card","ratePercent":1,"perTxnFee":0})"},
      {"update_gateway_rate", R"("id":"r1","input":{"ratePercent":1})"},
      {"delete_gateway_rate", R"("id":"r1")"},
      {"auto_seed_gateway_rates", ""},
      {"validate_settlement", R"("input":{)" + day + "}"},
      {"record_settlement", R"("input":{)" + day + "}"},
      {"update_settlement_status", R"("recordId":"s1","status":"disputed","notes":null)"},
      {"delete_settlement_record", R"("recordId":"s1")"},
  };
  for (const auto& [command, args] : calls) {
    // Calls the host itself, because the token has to be the cashier's. The comma is added only
    // when there are arguments, as a trailing one would not be valid JSON.
    EXPECT_EQ(host_->invoke(command, R"({"token":")" + cashier + "\"" + (args.empty() ? "" : "," + args) + "}"),
              std::make_pair(400u, std::string(R"("Permission denied: manage:billing permission required")")))
        << command;
  }
  // Stands apart from the table because reading the report asks for another permission,
  // report:sales.
  EXPECT_EQ(host_->invoke("get_settlement_report", R"({"token":")" + cashier +
                                                       R"(","startDate":"2025-03-14","endDate":"2025-03-14"})"),
            std::make_pair(400u, std::string(R"("Permission denied: report:sales permission required")")));
  auto rows = test_db_->db->lock();
  ASSERT_TRUE(rows.ok());
  // Neither the create call nor the seeding left a row behind.
  EXPECT_EQ((*rows)->query_one<std::int64_t>("SELECT COUNT(*) FROM gateway_rates").value(), 0);
}

// Every command that takes money in refuses an amount beyond the bound or
// that is no whole paisa of a payment, before anything is stored; what it
// stores is whole paise, so sums of the largest amounts stay finite.
TEST_F(PaymentsRoadTest, HostileAmountsAreRefusedAtTheDoorAndNoStoredMoneyBecomesInfinite) {
  // The settings hold the PIN's hash, while the calls below send the plain 2468.
  auto pin = crypto::hash_pin("2468");
  ASSERT_TRUE(pin.ok());
  // With the PIN set and credit switched on for both the shop and the customer, the credit
  // commands have nothing but the amount left to object to.
  exec("UPDATE settings SET manager_pin = '" + *pin + "', credit_enabled = 1;"
       "INSERT INTO customers (id, phone, name, credit_balance, credit_enabled) VALUES ('cust-1', '9000000000', 'Asha', "
       "500, 1);"
       "INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at, updated_at) "
       "VALUES ('o-714', 'T1-001', 'takeaway', 'active', 714, '2025-03-14', '2025-03-14T09:00:00+05:30', "
       "'2025-03-14T09:00:00+05:30');");
  // A valid finite number, but two of them added together pass the largest double and become
  // infinite.
  const std::string huge = "1e308";
  // Two to the power of 64, plus one: a whole number that no unsigned 64-bit integer can hold.
  const std::string beyond_u64 = "18446744073709551617";
  // The amount is part of the idempotency key, so payments of different amounts never share one.
  // Whatever is passed as extra must end in a comma, since the key follows it.
  auto payment = [](const std::string& amount, const std::string& extra = "") {
    return R"("input":{"orderId":"o-714","amount":)" + amount + R"(,"paymentMethod":"cash",)" + extra +
           R"("idempotencyKey":"k-)" + amount + R"("})";
  };
  auto above = [](const char* what) {
    return std::string("\"Invalid amount: ") + what + " must not be above 10000000.00\"";
  };
  auto below = [](const char* what) {
    return std::string("\"Invalid amount: ") + what + " must not be below -10000000.00\"";
  };
  struct Case {
    const char* command;
    std::string args;
    std::string refusal;  // the reply's JSON text
  };
  // Amounts are rounded to the paisa before they are judged: 0.001 and 0.004 become 0.00 and are
  // not positive, and 714.009 becomes 714.01, a paisa more than the bill. The huge ones are
  // stopped by the bound, which for opening cash and credit adjustments also holds below zero.
  const Case cases[] = {
      {"create_payment", payment("0.001"), R"("Payment amount must be positive for non-complimentary methods")"},
      {"create_payment", payment("714.009"), R"x("Payment amount (714.01) exceeds remaining balance (714.00)")x"},
      {"create_payment", payment(huge), above("Payment amount")},
      {"create_payment", payment(beyond_u64), above("Payment amount")},
      {"create_payment", payment("100", R"("receivedAmount":1e308,)"), above("Received amount")},
      {"add_cash_entry", R"("input":{"entryType":"cash_in","amount":)" + huge + R"(,"reason":"Float"})",
       above("Cash entry amount")},
      {"add_cash_entry", R"("input":{"entryType":"cash_out","amount":)" + beyond_u64 + R"(,"reason":"Float"})",
       above("Cash entry amount")},
      {"add_cash_entry", R"("input":{"entryType":"cash_in","amount":0.004,"reason":"Float"})",
       R"("Amount must be greater than zero.")"},
      {"open_shift", R"("input":{"openingCash":)" + huge + "}", above("Opening cash")},
      {"open_shift", R"("input":{"openingCash":-1e308})", below("Opening cash")},
      {"record_credit_payment",
       R"("input":{"customerId":"cust-1","amount":)" + huge + R"(,"paymentMethod":"cash","idempotencyKey":"c1"})",
       above("Payment amount")},
      {"adjust_credit_balance",
       R"("customerId":"cust-1","amount":-1e308,"notes":"x","managerPin":"2468","idempotencyKey":"a1")",
       below("Adjustment amount")},
      {"record_settlement",
       R"("input":{"settlementDate":"2025-03-14","paymentMethod":"card","settledAmount":)" + huge +
           R"(,"gatewayFees":0})",
       above("Settled amount")},
      {"record_settlement",
       R"("input":{"settlementDate":"2025-03-14","paymentMethod":"card","settledAmount":1,"gatewayFees":)" +
           beyond_u64 + "}",
       above("Gateway fees")},
      {"override_order_charge",
       R"("orderId":"o-714","input":{"chargeType":"service","overrideAmount":)" + huge + R"(,"managerPin":"2468"})",
       above("Override amount")},
  };
  // EXPECT lets the table run to its end, and the command with its arguments names the row that
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(invoke(c.command, c.args), std::make_pair(400u, c.refusal)) << c.command << " " << c.args;
  }
  // Falls back to -1, so a query that fails can't pass for a count of 0. The connection is let go
  // on return, which leaves it free for the next command.
  auto rows = [&](const char* sql) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<std::int64_t>(sql).value_or(-1);
  };
  // Counts are never negative, so a sum of 0 means that each of the five tables is empty.
  EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM payments) + (SELECT COUNT(*) FROM cash_entries) + "
                 "(SELECT COUNT(*) FROM shifts) + (SELECT COUNT(*) FROM credit_transactions) + "
                 "(SELECT COUNT(*) FROM settlement_records)"),
            0);

  // The edges that pass store whole paise: 714.004 settles the bill of 714.00.
  auto paid = invoke("create_payment", payment("714.004"));
  // 714.004 rounds down to the bill's exact 714.00, where 714.009 above was rounded up and
  // refused.
  ASSERT_EQ(paid.first, 200u) << paid.second;
  EXPECT_NE(paid.second.find(R"("amount":714.0,)"), std::string::npos) << paid.second;
  EXPECT_EQ(rows("SELECT COUNT(*) FROM orders WHERE id = 'o-714' AND status = 'completed'"), 1);

  // The largest entries the drawer takes, twice over, still count to a finite expected cash.
  // The bill above was paid before the shift: a minute before, not within
  // the second it opens in, which the shift's span holds whole.
  exec("UPDATE payments SET created_at = strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 minute')");
  // The bound itself is allowed: 10000000 passes and only what lies above it is refused.
  auto shift = invoke("open_shift", R"("input":{"openingCash":10000000})");
  ASSERT_EQ(shift.first, 200u) << shift.second;
  auto opened = json::from_json<models::Shift>(shift.second);
  ASSERT_TRUE(opened.ok()) << shift.second;
  // The bound holds for each entry and not for their sum, so the drawer is expected to hold
  // 10000000 + 2 x 10000000 = 30000000 at closing.
  for (int i = 0; i < 2; ++i) {
    auto entry = invoke("add_cash_entry", R"("input":{"entryType":"cash_in","amount":10000000,"reason":"Float"})");
    ASSERT_EQ(entry.first, 200u) << entry.second;
  }
  auto closed = invoke("close_shift", R"("shiftId":")" + opened->id + R"(","input":{"closingCash":10000000})");
  ASSERT_EQ(closed.first, 200u) << closed.second;
  EXPECT_NE(closed.second.find(R"("expectedCash":30000000.0)"), std::string::npos) << closed.second;

  // No money column anywhere holds an infinite value.
  auto conn = test_db_->db->lock();
  ASSERT_TRUE(conn.ok());
  // Asks the schema itself for every column declared REAL, so a money column of that type added
  // later is checked without a change here.
  auto columns = (*conn)->query_map(
      "SELECT m.name, c.name FROM sqlite_master m JOIN pragma_table_info(m.name) c WHERE m.type = 'table' "
      "AND c.type = 'REAL'",
      [](const db::Row& r) -> db::DbResult<std::pair<std::string, std::string>> {
        return std::pair{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
      });
  ASSERT_TRUE(columns.ok());
  // With no columns found the loop below would check nothing and still pass.
  ASSERT_FALSE(columns->empty());
  for (const auto& [table, column] : *columns) {
    // SQL has no plain word for infinity, so a limit far above any amount let in here stands for
    // it, and ABS catches the negative side as well. The names are quoted because they are pasted
    // into the statement and can't be bound as parameters.
    auto infinite = (*conn)->query_one<std::int64_t>("SELECT COUNT(*) FROM \"" + table + "\" WHERE ABS(\"" + column +
                                                    "\") > 1e300");
    ASSERT_TRUE(infinite.ok()) << table << "." << column;
    EXPECT_EQ(*infinite, 0) << table << "." << column;
  }
}

}  // namespace
}  // namespace tavolyn::payments
