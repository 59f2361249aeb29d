/*
 * Exercises the payment commands for gateway rates, settlement validation, settlement recording
 * and the settlement report against a test database. Payments are written straight into the
 * tables, a command is called through a small fixture helper, and the result is checked along with
 * the rows and audit entries it leaves. Amounts, thresholds and JSON details are pinned exactly,
 * so a change to rounding, wording or check order shows up here. One distinction runs through the
 * tests: a null gateway and an empty one share a key for rates and saved records, yet select
 * different payments. Within a test the steps build on each other, since earlier rows feed later
 * counts and lookups.
 */
#include <gtest/gtest.h>

#include <set>

#include "commands/payments/commands.hpp"
#include "payments_fixture.hpp"

namespace tavolyn::payments {
namespace {

using models::GatewayRate;
using testing::PaymentsTest;

// Wraps each command so that a test names only the values it varies. The command inputs are filled
// by position, and the owner's token comes first for rates but last for validation and recording,
// so reordering those input structs would break the helpers.
class SettlementTest : public PaymentsTest {
 protected:
  // A payment straight into the table, on an order of `date` in `order_status`.
  void payment(const std::string& date, const std::string& method, std::optional<std::string> gateway,
               double amount, const std::string& order_status = "completed",
               const std::string& status = "completed") {
    // The counter makes every order id unique within a test, and the payment id derives from it:
    // the first call gives ord-1 and pay-ord-1. Several payments on the same date, method and
    // gateway can therefore coexist.
    const std::string order = "ord-" + std::to_string(++orders_);
    insert_order(order, "takeaway", order_status);
    // The date goes on the order alone and the payment row gets none. The tests still find
    // payments by date, so the commands must take the day from the order's business date.
    exec("UPDATE orders SET business_date = '" + date + "' WHERE id = '" + order + "'");
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO payments (id, order_id, amount, payment_method, status, gateway_name) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          "pay-" + order, order, amount, method, status, gateway);
      // A failed insert is reported here rather than surfacing later as a puzzling total.
      EXPECT_TRUE(r.ok()) << r.error().text();
    });
  }

  Result<GatewayRate> create_rate(const std::string& method, std::optional<std::string> gateway, double rate,
                                  double fee, std::optional<std::string> network = std::nullopt,
                                  const std::string& token = "") {
    // An empty token stands for the owner, so only permission checks need to pass one.
    return create_gateway_rate_command(
        ctx_, {token.empty() ? owner_ : token, {method, std::move(gateway), rate, fee, std::move(network)}});
  }

  Result<models::SettlementValidation> validate(const std::string& date, const std::string& method,
                                                std::optional<std::string> gateway, double settled, double fees) {
    return validate_settlement_command(ctx_, {{date, method, std::move(gateway), settled, fees}, owner_});
  }

  Result<models::SettlementSaveResult> record(models::RecordSettlementInput in) {
    return record_settlement_command(ctx_, {std::move(in), owner_});
  }

  static models::RecordSettlementInput settlement(const std::string& date, const std::string& method,
                                                  std::optional<std::string> gateway, double settled, double fees) {
    // Status, notes, bank reference and acknowledged warnings keep their defaults, and tests set
    // them on the returned value. The default status is relied on: the first record saved without
    // one is expected to be "settled".
    models::RecordSettlementInput in;
    in.settlement_date = date;
    in.payment_method = method;
    in.gateway_name = std::move(gateway);
    in.settled_amount = settled;
    in.gateway_fees = fees;
    return in;
  }

  // Keeps the order in which the command raised the warnings, so comparisons against a list check
  // the order as well as the set of codes.
  std::vector<std::string> codes(const std::vector<models::SettlementWarning>& warnings) {
    std::vector<std::string> out;
    for (const auto& w : warnings) out.push_back(w.code);
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so numbering restarts at ord-1 every
  // time.
  int orders_ = 0;
};

// ---- gateway rates ----

TEST_F(SettlementTest, GatewayRatesAreOnePerMethodGatewayAndLowerCaseNetwork) {
  auto visa = create_rate("card", std::string("HDFC"), 1.8, 0.5, std::string("VISA"));
  ASSERT_TRUE(visa.ok()) << visa.error();
  EXPECT_EQ(visa->card_network, "visa");
  EXPECT_TRUE(visa->is_active);
  EXPECT_EQ(visa->id.size(), 36u);
  // Audit details are compared as raw text, so the keys must stay in alphabetical order and 0.5
  // must print as such.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'gateway_rate_created'"),
            R"({"card_network":"visa","gateway_name":"HDFC","payment_method":"card","per_txn_fee":0.5,"rate_percent":1.8})");

  // The network is folded to lower case before the uniqueness check, so "visa" collides with the
  // earlier "VISA". The gateway is compared with its case, which is why "hdfc" is accepted next.
  auto again = create_rate("card", std::string("HDFC"), 2, 0, std::string("visa"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "A gateway rate for 'card' / 'HDFC' / 'visa' already exists.");
  EXPECT_TRUE(create_rate("card", std::string("hdfc"), 2, 0, std::string("visa")).ok());  // another gateway
  // Folding must cover more than ASCII: a byte-wise ASCII lower-casing would leave these bytes
  // unchanged and fail the check.
  auto cyrillic = create_rate("card", std::string("HDFC"), 2, 0, std::string("\xD0\x9C\xD0\x98\xD0\xA0"));
  ASSERT_TRUE(cyrillic.ok()) << cyrillic.error();
  EXPECT_EQ(cyrillic->card_network, "\xD0\xBC\xD0\xB8\xD1\x80");  // МИР → мир

  // A rate without a gateway and one with an empty gateway occupy the same key, and the error
  // prints both missing parts as ''.
  ASSERT_TRUE(create_rate("upi", std::nullopt, 0, 0).ok());
  auto bare = create_rate("upi", std::string(""), 0, 0);
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error(), "A gateway rate for 'upi' / '' / '' already exists.");

  struct Case {
    const char* method;
    double rate, fee;
    const char* expected;
  };
  // Methods are matched with their case, and cash has no gateway rate. The third row has both
  // numbers negative and expects the rate's message, so the rate is checked before the fee.
  const Case refusals[] = {
      {"Card", 1, 0, "Invalid payment method: 'Card'. Must be one of: card, upi, wallet, aggregator."},
      {"cash", 1, 0, "Invalid payment method: 'cash'. Must be one of: card, upi, wallet, aggregator."},
      {"wallet", -0.5, -1, "rate_percent must be >= 0."},
      {"wallet", 0, -1, "per_txn_fee must be >= 0."},
  };
  for (const auto& c : refusals) {
    auto r = create_rate(c.method, std::nullopt, c.rate, c.fee);
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
  // The percentage has no upper bound; 150 is accepted.
  EXPECT_TRUE(create_rate("wallet", std::nullopt, 150, 0).ok());
  EXPECT_FALSE(create_rate("wallet", std::string("x"), 1, 0, std::nullopt, session_for(testing::kCashierId)).ok());

  auto listed = get_gateway_rates_command(ctx_, {owner_});
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The five are card/HDFC/visa, card/hdfc/visa, card/HDFC with the Cyrillic network, upi and
  // wallet. Refused attempts leave no row.
  ASSERT_EQ(listed->size(), 5u);
  EXPECT_EQ((*listed)[0].payment_method, "card");
  EXPECT_EQ((*listed).back().payment_method, "wallet");
}

TEST_F(SettlementTest, UpdatingAndDeactivatingRates) {
  auto rate = create_rate("card", std::string("HDFC"), 1.8, 0.5);
  ASSERT_TRUE(rate.ok()) << rate.error();

  // Both the id and the empty change set are wrong, and the error shows that the change set is
  // checked before the rate is looked up.
  auto nothing = update_gateway_rate_command(ctx_, {owner_, "no-such-id", {}});
  EXPECT_EQ(nothing.error(), "No fields provided to update.");
  auto missing = update_gateway_rate_command(ctx_, {owner_, "no-such-id", {2.0, std::nullopt}});
  EXPECT_EQ(missing.error(), "Gateway rate not found.");
  EXPECT_EQ(update_gateway_rate_command(ctx_, {owner_, rate->id, {std::nullopt, -1.0}}).error(),
            "per_txn_fee must be >= 0.");

  // A null field means "leave as is": only the fee moves from 0.5 to 1.0 while the rate stays 1.8.
  // The audit entry still records both numbers before and after.
  auto fee_only = update_gateway_rate_command(ctx_, {owner_, rate->id, {std::nullopt, 1.0}});
  ASSERT_TRUE(fee_only.ok()) << fee_only.error();
  EXPECT_EQ(fee_only->rate_percent, 1.8);
  EXPECT_EQ(fee_only->per_txn_fee, 1.0);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'gateway_rate_updated'"),
            R"({"after":{"per_txn_fee":1.0,"rate_percent":1.8},"before":{"per_txn_fee":0.5,"rate_percent":1.8},)"
            R"("gateway_name":"HDFC","payment_method":"card"})");

  // Deletion only deactivates, so a repeat finds the row and reports it inactive, whereas an
  // unknown id is reported as not found.
  EXPECT_EQ(delete_gateway_rate_command(ctx_, {owner_, rate->id}).value(), "Gateway rate deactivated.");
  EXPECT_EQ(delete_gateway_rate_command(ctx_, {owner_, rate->id}).error(), "Gateway rate is already inactive.");
  EXPECT_EQ(delete_gateway_rate_command(ctx_, {owner_, "no-such-id"}).error(), "Gateway rate not found.");
  // The list holds active rates only, although the row still exists, as the update below proves.
  EXPECT_TRUE(get_gateway_rates_command(ctx_, {owner_})->empty());

  // A deactivated rate keeps its place: its fees can change, it cannot be made again.
  auto changed = update_gateway_rate_command(ctx_, {owner_, rate->id, {2.0, 0.0}});
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_FALSE(changed->is_active);
  EXPECT_EQ(create_rate("card", std::string("HDFC"), 1, 0).error(),
            "A gateway rate for 'card' / 'HDFC' / '' already exists.");
}

TEST_F(SettlementTest, SeedingCreatesOneZeroRatePerUnratedMethodAndGateway) {
  // Two payments on one pair must lead to a single seeded rate.
  payment("2025-03-14", "card", std::string("HDFC"), 100);
  payment("2025-03-14", "card", std::string("HDFC"), 50);
  payment("2025-03-14", "upi", std::nullopt, 10);
  payment("2025-03-14", "upi", std::string(""), 10);          // the same pair as no gateway
  // Neither of these may seed a rate: one belongs to a cancelled order, the other is cash, which
  // is not a rated method.
  payment("2025-03-14", "wallet", std::string("Paytm"), 10, "cancelled");
  payment("2025-03-14", "cash", std::nullopt, 10);
  payment("2025-03-14", "aggregator", std::string("Swift"), 10);
  ASSERT_TRUE(create_rate("aggregator", std::string("Swift"), 20, 0, std::string("visa")).ok());  // any network blocks
  auto deactivated = create_rate("card", std::string("ICICI"), 2, 0);
  ASSERT_TRUE(deactivated.ok());
  ASSERT_TRUE(delete_gateway_rate_command(ctx_, {owner_, deactivated->id}).ok());
  // The rate for this pair is inactive but still holds its key, so seeding must pass over it
  // rather than try to create it again.
  payment("2025-03-14", "card", std::string("ICICI"), 10);

  auto seeded = auto_seed_gateway_rates_command(ctx_, {owner_});
  ASSERT_TRUE(seeded.ok()) << seeded.error();
  std::set<std::pair<std::string, std::string>> pairs;
  for (const auto& r : *seeded) {
    pairs.emplace(r.payment_method, r.gateway_name);
    EXPECT_EQ(r.rate_percent, 0);
    EXPECT_EQ(r.card_network, "");
  }
  // The set would hide a pair seeded twice, so the audit count below, one entry per created rate,
  // is what rules out duplicates.
  EXPECT_EQ(pairs, (std::set<std::pair<std::string, std::string>>{{"card", "HDFC"}, {"upi", ""}}));
  // The pattern ends in the closing brace, so it matches only while "seeded" is the last key of
  // the details.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'gateway_rate_created' AND details LIKE "
                  "'%\"seeded\":true}'"),
            2);
  // A second run finds nothing to do because the rates from the first now cover those pairs.
  auto second = auto_seed_gateway_rates_command(ctx_, {owner_});
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second->empty());
}

// ---- validation ----

TEST_F(SettlementTest, WarningsFollowTheAmountsAndTheMethodsThresholds) {
  // March 10 has 1000 for each method and March 11 has nothing, which gives the cases below their
  // zero-POS day.
  payment("2025-03-10", "card", std::nullopt, 1000);
  payment("2025-03-10", "aggregator", std::nullopt, 1000);

  struct Case {
    const char* date;
    const char* method;
    double settled, fees;
    std::vector<std::string> codes;
    double difference;
  };
  // The difference is POS minus settled minus fees. For 950 + 10 it is 1000 - 960 = 40, or 4%:
  // above the 2% limit for card but below the 5% for aggregator, so only card warns. Overshooting
  // gives a negative difference and the exceeds codes, not LARGE_DIFFERENCE. The last row's fees
  // are 6% of POS, which counts as high, while the 2% in the third row does not. Settling nothing
  // on an empty day is no warning.
  const Case cases[] = {
      {"2025-03-11", "card", 50, 0, {"ZERO_POS_AMOUNT"}, -50},
      {"2025-03-11", "card", 0, 0, {}, 0},
      {"2025-03-10", "card", 1000, 20, {"TOTAL_EXCEEDS_POS"}, -20},
      {"2025-03-10", "card", 1010, 0, {"SETTLED_EXCEEDS_POS", "TOTAL_EXCEEDS_POS"}, -10},
      {"2025-03-10", "card", 900, 10, {"LARGE_DIFFERENCE"}, 90},
      {"2025-03-10", "aggregator", 900, 10, {"LARGE_DIFFERENCE"}, 90},
      {"2025-03-10", "card", 950, 10, {"LARGE_DIFFERENCE"}, 40},
      {"2025-03-10", "aggregator", 950, 10, {}, 40},
      {"2025-03-10", "card", 0, 60, {"FEES_WITHOUT_SETTLED", "HIGH_FEE_PERCENT", "LARGE_DIFFERENCE"}, 940},
  };
  for (const auto& c : cases) {
    auto v = validate(c.date, c.method, std::nullopt, c.settled, c.fees);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(codes(v->warnings), c.codes) << c.method << " " << c.settled << " " << c.fees;
    EXPECT_DOUBLE_EQ(v->difference, c.difference) << c.method << " " << c.settled;
  }

  // Reading index 0 is enough here, because each of these inputs raises exactly one warning
  // according to the table above.
  auto total = validate("2025-03-10", "card", std::nullopt, 1000, 20);
  EXPECT_EQ(total->warnings[0].message, "Settled (1000.00) + fees (20.00) = 1020.00 exceeds POS total (1000.00).");
  auto card = validate("2025-03-10", "card", std::nullopt, 900, 10);
  EXPECT_EQ(card->warnings[0].message,
            "Unexplained discrepancy of 90.00 (9.0% of POS amount) \xE2\x80\x94 threshold for card/UPI/wallet is "
            "2.0%.");
  auto aggregator = validate("2025-03-10", "aggregator", std::nullopt, 900, 10);
  EXPECT_EQ(aggregator->warnings[0].message,
            "Unexplained discrepancy of 90.00 (9.0% of POS amount) \xE2\x80\x94 threshold for aggregator is 5.0%.");
  EXPECT_EQ(validate("2025-03-11", "card", std::nullopt, 50, 0)->warnings[0].message,
            "No POS transactions found for this date/method \xE2\x80\x94 nothing to settle.");

  // The limit is read from settings on each call: once it is 10, the 9% gap that warned above
  // passes for card.
  exec("UPDATE settings SET settlement_diff_warn_pct_direct = 10 WHERE id = 1");
  EXPECT_TRUE(validate("2025-03-10", "card", std::nullopt, 900, 10)->warnings.empty());

  for (const char* method : {"Card", "cash"}) {
    auto refused = validate("2025-03-10", method, std::nullopt, 1, 0);
    EXPECT_EQ(refused.error(),
              std::string("Settlement tracking is only for digital payments (card, upi, wallet, aggregator). Got: ") +
                  method);
  }
}

TEST_F(SettlementTest, NullAndEmptyGatewaysSelectDifferentPaymentsAndExpectedFeesUseTheAllNetworkRate) {
  // For card, a null gateway takes in null and empty payments, 400 + 300 = 700 over two
  // transactions, while an empty gateway selects just the 300.
  payment("2025-03-10", "card", std::nullopt, 400);
  payment("2025-03-10", "card", std::string(""), 300);
  payment("2025-03-10", "card", std::string("HDFC"), 250);
  payment("2025-03-10", "card", std::string("HDFC"), 250);
  payment("2025-03-10", "card", std::string("HDFC"), 250);
  payment("2025-03-10", "card", std::string("HDFC"), 250);
  // Neither this payment nor the next may reach the HDFC totals, which stay at 4 × 250 = 1000 with
  // four transactions.
  payment("2025-03-10", "card", std::string("HDFC"), 999, "cancelled");
  payment("2025-03-10", "card", std::string("HDFC"), 250, "partially_paid", "cancelled");  // a share taken back

  auto none = validate("2025-03-10", "card", std::nullopt, 0, 0);
  EXPECT_DOUBLE_EQ(none->pos_amount, 700);
  EXPECT_EQ(none->txn_count, 2);
  EXPECT_DOUBLE_EQ(validate("2025-03-10", "card", std::string(""), 0, 0)->pos_amount, 300);

  ASSERT_TRUE(create_rate("card", std::string("HDFC"), 5, 0, std::string("visa")).ok());
  // A rate tied to one network gives no estimate, so the expected fee stays null until a rate
  // without a network exists.
  EXPECT_EQ(validate("2025-03-10", "card", std::string("HDFC"), 980, 20)->expected_fees, std::nullopt);
  ASSERT_TRUE(create_rate("card", std::string("HDFC"), 1.8, 0.5).ok());
  auto hdfc = validate("2025-03-10", "card", std::string("HDFC"), 980, 20);
  ASSERT_TRUE(hdfc.ok()) << hdfc.error();
  EXPECT_DOUBLE_EQ(hdfc->pos_amount, 1000);
  EXPECT_EQ(hdfc->txn_count, 4);
  // 1000 × 1.8% = 18 plus 4 × 0.5 = 2 makes 20. The breakdown below carries the two parts
  // separately.
  EXPECT_EQ(hdfc->expected_fees, 20.0);
  EXPECT_EQ(hdfc->expected_fee_breakdown,
            R"({"card_network":"","per_txn_fee":0.5,"rate_component":18.0,"rate_percent":1.8,"total":20.0,)"
            R"("txn_component":2.0,"txn_count":4})");
}

// ---- recording ----

TEST_F(SettlementTest, RecordingNeedsEveryWarningAcknowledgedAndReplacesTheRowOfItsKey) {
  payment("2025-03-10", "card", std::nullopt, 1000);

  // Settling 0 with fees of 60 against 1000 raises three warnings. Only two are acknowledged, so
  // the save must be held back.
  auto partly = settlement("2025-03-10", "card", std::nullopt, 0, 60);
  partly.warnings_acknowledged = std::vector<std::string>{"FEES_WITHOUT_SETTLED", "HIGH_FEE_PERCENT"};
  auto refused = record(partly);
  // Holding back is not an error: the call succeeds with saved false and returns the computed
  // figures with an empty id. Callers must therefore test saved as well as ok(). Neither a record
  // nor an audit entry is written.
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_FALSE(refused->saved);
  EXPECT_EQ(refused->record.id, "");
  EXPECT_DOUBLE_EQ(refused->record.difference, 940);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settlement_records"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'settlement'"), 0);

  partly.warnings_acknowledged->push_back("LARGE_DIFFERENCE");
  // An acknowledged code that was not raised does no harm, and it is dropped from the stored list,
  // as the check on the saved record shows.
  partly.warnings_acknowledged->push_back("SOMETHING_ELSE");
  partly.bank_reference = "UTR-1";
  partly.notes = "first";
  auto first = record(partly);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->saved);
  EXPECT_EQ(first->record.status, "settled");
  EXPECT_EQ(first->record.gateway_name, std::nullopt);
  EXPECT_EQ(first->record.warnings_acknowledged, R"(["FEES_WITHOUT_SETTLED","HIGH_FEE_PERCENT","LARGE_DIFFERENCE"])");
  EXPECT_EQ(first->record.settled_by_name, "owner");

  // The same row as no gateway, but only the payments with an empty one count.
  auto clean = settlement("2025-03-10", "card", std::string(""), 990, 10);
  clean.status = "disputed";
  clean.warnings_acknowledged = std::vector<std::string>{"ZERO_POS_AMOUNT"};
  // The POS total is 0 because the only payment has a null gateway, hence the ZERO_POS_AMOUNT
  // acknowledgement. The record's key treats null and empty alike, so this save still lands on the
  // first row and keeps its id and creation time.
  auto second = record(clean);
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(second->saved);
  EXPECT_EQ(second->record.id, first->record.id);
  EXPECT_EQ(second->record.created_at, first->record.created_at);
  EXPECT_EQ(second->record.gateway_name, std::nullopt);  // kept as first saved
  // Saving again replaces rather than merges: a bank reference and notes left out of the new input
  // are cleared.
  EXPECT_EQ(second->record.bank_reference, std::nullopt);
  EXPECT_EQ(second->record.notes, std::nullopt);
  EXPECT_EQ(second->record.status, "disputed");
  EXPECT_EQ(second->record.pos_amount, 0);
  EXPECT_EQ(second->record.warnings_acknowledged, R"(["ZERO_POS_AMOUNT"])");
  EXPECT_EQ(count("SELECT COUNT(*) FROM settlement_records"), 1);
  // The audit entry shows the empty gateway from the input although the stored row keeps null. The
  // difference is 0 - 990 - 10 = -1000, and the acknowledged codes are embedded as a JSON string,
  // hence the escaped quotes.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'settlement_updated'"),
            R"({"before":{"difference":940.0,"gateway_fees":60.0,"settled_amount":0.0,"status":"settled"},)"
            R"("difference":-1000.0,"gateway_fees":10.0,"gateway_name":"","payment_method":"card","pos_amount":0.0,)"
            R"("settled_amount":990.0,"settlement_date":"2025-03-10","status":"disputed",)"
            R"("warnings_acknowledged":"[\"ZERO_POS_AMOUNT\"]"})");

  struct Case {
    double settled, fees;
    const char* status;
    const char* method;
    const char* expected;
  };
  // Early rows carry several faults at once to fix the order of checks: settled amount, then fees,
  // then status. Status is case-sensitive, so "Settled" is refused.
  const Case refusals[] = {
      {-1, -1, "bogus", "card", "Settled amount cannot be negative."},
      {0, -1, "bogus", "card", "Gateway fees cannot be negative."},
      {0, 0, "Settled", "card", "Invalid status: Settled. Must be pending, settled, or disputed."},
      {0, 0, "pending", "cash",
       "Settlement tracking is only for digital payments (card, upi, wallet, aggregator). Got: cash"},
  };
  for (const auto& c : refusals) {
    auto in = settlement("2025-03-10", c.method, std::nullopt, c.settled, c.fees);
    in.status = c.status;
    auto r = record(in);
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST_F(SettlementTest, StatusChangesAndDeletions) {
  payment("2025-03-10", "upi", std::nullopt, 500);
  // 495 + 5 matches the 500 exactly, so no warning arises and the record saves without
  // acknowledgements.
  auto in = settlement("2025-03-10", "upi", std::nullopt, 495, 5);
  in.notes = "ok";
  auto saved = record(in);
  ASSERT_TRUE(saved.ok() && saved->saved);
  const std::string id = saved->record.id;

  // With both the status and the id wrong, the status error wins, so validation comes before the
  // lookup.
  EXPECT_EQ(update_settlement_status_command(ctx_, {owner_, "no-such-id", "Settled", std::nullopt}).error(),
            "Invalid status: Settled. Must be pending, settled, or disputed.");
  EXPECT_EQ(update_settlement_status_command(ctx_, {owner_, "no-such-id", "settled", std::nullopt}).error(),
            "Settlement record not found.");

  // Setting the status a record already has is allowed and still audited. The entry logs the notes
  // as passed, null, not the "ok" that stays stored. It is read before the next change, which the
  // same query could also match.
  auto same = update_settlement_status_command(ctx_, {owner_, id, "settled", std::nullopt});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->notes, "ok");  // null keeps the stored notes
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'settlement_status_changed'"),
            R"({"from_status":"settled","notes":null,"to_status":"settled"})");
  // Unlike null, an empty string is a value and overwrites the stored notes.
  auto disputed = update_settlement_status_command(ctx_, {owner_, id, "disputed", std::string("")});
  ASSERT_TRUE(disputed.ok());
  EXPECT_EQ(disputed->status, "disputed");
  EXPECT_EQ(disputed->notes, "");
  EXPECT_EQ(disputed->pos_amount, 500);

  EXPECT_EQ(delete_settlement_record_command(ctx_, {owner_, id}).value(), "Settlement record deleted.");
  // The entry preserves the figures and the latest status of the row, which can no longer be read
  // from the table.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'settlement_deleted'"),
            R"({"difference":0.0,"gateway_fees":5.0,"gateway_name":null,"payment_method":"upi","pos_amount":500.0,)"
            R"("settled_amount":495.0,"settlement_date":"2025-03-10","status":"disputed"})");
  EXPECT_EQ(delete_settlement_record_command(ctx_, {owner_, id}).error(), "Settlement record not found.");

  // A row that cannot be read is still removed, without an audit entry.
  exec("INSERT INTO settlement_records (id, settlement_date, payment_method, pos_amount) "
       "VALUES ('broken', '2025-03-09', 'card', 'not a number')");
  EXPECT_EQ(delete_settlement_record_command(ctx_, {owner_, "broken"}).value(), "Settlement record deleted.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'settlement_deleted'"), 1);
}

// ---- report ----

TEST_F(SettlementTest, ReportPairsPaymentGroupsWithTheirRecords) {
  payment("2025-03-10", "card", std::nullopt, 600);
  payment("2025-03-10", "card", std::nullopt, 400);
  payment("2025-03-10", "card", std::string(""), 100);
  // The half cent checks rounding to two decimals: 200.005 must be reported as 200.01. The next
  // two payments, one on a cancelled order and one itself cancelled, must not reach this line.
  payment("2025-03-11", "upi", std::string("PhonePe"), 200.005);
  payment("2025-03-11", "upi", std::string("PhonePe"), 999, "cancelled");
  payment("2025-03-11", "upi", std::string("PhonePe"), 200, "completed", "cancelled");
  // Cash gets no report line, but its gateway still appears in the list of gateways checked below.
  payment("2025-03-11", "cash", std::string("Drawer"), 50);
  payment("2025-03-12", "card", std::string("HDFC"), 1);  // outside the range

  ASSERT_TRUE(create_rate("card", std::nullopt, 2, 0).ok());
  // No gateway takes in the empty one too: POS 1100, settled + fees 1105.
  auto card = settlement("2025-03-10", "card", std::nullopt, 1080, 25);
  card.warnings_acknowledged = std::vector<std::string>{"TOTAL_EXCEEDS_POS"};
  auto saved = record(card);
  ASSERT_TRUE(saved.ok() && saved->saved) << (saved.ok() ? "not saved" : saved.error());

  auto report = get_settlement_report_command(ctx_, {owner_, "2025-03-10", "2025-03-11", std::nullopt,
                                                     std::nullopt, std::nullopt});
  ASSERT_TRUE(report.ok()) << report.error();
  // The lines are upi/PhonePe, card with no gateway and card with an empty one.
  ASSERT_EQ(report->lines.size(), 3u);
  const auto& upi = report->lines[0];  // newest date first
  EXPECT_EQ(upi.payment_method, "upi");
  EXPECT_EQ(upi.gateway_name, "PhonePe");
  EXPECT_EQ(upi.txn_count, 1);
  EXPECT_DOUBLE_EQ(upi.pos_amount, 200.01);
  EXPECT_EQ(upi.status, "pending");
  EXPECT_EQ(upi.record_id, std::nullopt);
  const auto& none = report->lines[1];  // no gateway before the empty one
  EXPECT_EQ(none.gateway_name, std::nullopt);
  EXPECT_EQ(none.txn_count, 2);
  EXPECT_EQ(none.record_id, saved->record.id);
  EXPECT_DOUBLE_EQ(none.pos_amount, 1000);  // the line's own group, computed now
  EXPECT_EQ(none.settled_amount, 1080.0);
  // These figures come from the record's wider POS of 1100, not the line's 1000: 1100 - 1080 - 25
  // = -5, and the expected fee is 2% of 1100 = 22, where the line's own amount would give 20.
  EXPECT_EQ(none.difference, -5.0);
  EXPECT_EQ(none.expected_fees, 22.0);
  const auto& empty = report->lines[2];
  EXPECT_EQ(empty.gateway_name, std::string(""));
  EXPECT_EQ(empty.record_id, std::nullopt);  // the record of no gateway pairs only with no gateway
  // Sorted names within the date range, without null or empty gateways; HDFC is absent because its
  // only payment falls on March 12.
  EXPECT_EQ(report->gateways, (std::vector<std::string>{"Drawer", "PhonePe"}));

  const auto& s = report->summary;
  // The total sums the lines: 200.01 + 1000 + 100. Fees of 25 over 1300.01 give 1.92%, and the
  // deviation is 25 charged minus 22 expected. The two lines without a record count as pending.
  EXPECT_DOUBLE_EQ(s.total_pos_amount, 1300.01);
  EXPECT_DOUBLE_EQ(s.total_gateway_fees, 25);
  EXPECT_EQ(s.pending_count, 2);
  EXPECT_EQ(s.settled_count, 1);
  EXPECT_EQ(s.flagged_count, 1);
  EXPECT_DOUBLE_EQ(s.avg_fee_percent, 1.92);
  EXPECT_DOUBLE_EQ(s.fee_deviation, 3);

  struct Case {
    std::optional<std::string> method, gateway, status;
    std::size_t lines;
  };
  // Filters match exactly: "Card" finds nothing and is not an error here, unlike in validation. An
  // empty gateway selects only the empty group, leaving out the null one. The pending filter picks
  // up lines that have no record.
  const Case filters[] = {
      {std::string("card"), std::nullopt, std::nullopt, 2},
      {std::string("Card"), std::nullopt, std::nullopt, 0},
      {std::nullopt, std::string("PhonePe"), std::nullopt, 1},
      {std::nullopt, std::string(""), std::nullopt, 1},
      {std::nullopt, std::nullopt, std::string("pending"), 2},
  };
  for (const auto& f : filters) {
    auto r = get_settlement_report_command(ctx_, {owner_, "2025-03-10", "2025-03-11", f.method, f.gateway, f.status});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->lines.size(), f.lines) << f.method.value_or("-") << f.gateway.value_or("-") << f.status.value_or("-");
  }
  // The summary covers the filtered lines only. With the recorded line gone there are no fees, so
  // the average is 0 and nothing is flagged.
  auto pending = get_settlement_report_command(
      ctx_, {owner_, "2025-03-10", "2025-03-11", std::nullopt, std::nullopt, std::string("pending")});
  EXPECT_EQ(pending->summary.avg_fee_percent, 0);
  EXPECT_EQ(pending->summary.flagged_count, 0);

  // A start after the end is not refused: the report comes back empty with the dates as given, not
  // swapped.
  auto backwards = get_settlement_report_command(ctx_, {owner_, "2025-03-11", "2025-03-10", std::nullopt,
                                                        std::nullopt, std::nullopt});
  ASSERT_TRUE(backwards.ok());
  EXPECT_TRUE(backwards->lines.empty());
  EXPECT_EQ(backwards->start_date, "2025-03-11");
}

}  // namespace
}  // namespace tavolyn::payments
