/*
 * Runs the customer commands against a test database: registration, update, erasure, lookups,
 * search, lists, order statistics and linking to past orders. Most tests call the command
 * functions directly with a session token and then read the tables, including the audit log, to
 * see what was really stored; one goes through the dispatcher to fix the JSON a window receives.
 * The clock is set by the fixture and moved by hand, so stamps can be compared exactly. Rows that
 * the commands would not produce, such as bulk guests or odd flags, are written with plain SQL.
 */
#include "commands/customers/customers.hpp"
#include "commands/customers/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <numeric>
#include <regex>

#include <boost/asio/io_context.hpp>

#include "auth_fixture.hpp"
#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"

namespace tavolyn::customers {
namespace {

using commands::CreateCustomerInput;
using commands::CustomerFilter;
using commands::CustomerListInput;
using commands::UpdateCustomerInput;
using testing::AuthTest;
using testing::kManagerId;
using testing::kOwnerId;
using testing::kWaiterId;

// Signs the owner in and stops the clock for each test. Tests needing less privilege ask for a
// manager's or waiter's session themselves.
class CustomersTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    owner_ = session_for(kOwnerId);
    // Time stands still until a test calls advance, so two stamps differ just when a test moved
    // the clock between them.
    set_now("2025-03-01 14:05:09");
  }

  // Hands back the Result untouched, so a test can look at a refusal; optional fields left out
  // reach the command as nullopt.
  Result<Customer> create(const std::string& phone, const std::string& name,
                          std::optional<std::string> email = std::nullopt, std::optional<bool> marketing = std::nullopt) {
    return create_customer_command(ctx_, {owner_, CreateCustomerInput{phone, name, email, std::nullopt, marketing}});
  }
  // For customers a test merely needs to exist. A failure is recorded and an empty Customer
  // returned, so a failed Result is not dereferenced.
  Customer made(const std::string& phone, const std::string& name) {
    auto c = create(phone, name);
    EXPECT_TRUE(c.ok()) << c.error();
    return c.ok() ? *c : Customer{};
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  // Gives the newest entry of an action as "details|entity id", with nulls turned into empty
  // strings. It orders by rowid because entries written while the clock stands still share their
  // time.
  std::string last_audit(const std::string& action) {
    return text("SELECT COALESCE(details, '') || '|' || COALESCE(entity_id, '') FROM audit_logs WHERE action = '" +
                action + "' ORDER BY rowid DESC LIMIT 1");
  }
  // The command by name through the dispatcher, as a window calls it.
  commands::testing::Reply dispatch(const std::string& name, const std::string& body) {
    boost::asio::io_context io;
    commands::CommandRuntime runtime(io, ctx_, 2);
    // The reply callback holds a reference to this local promise. Waiting on its future turns the
    // asynchronous call into a plain one, and join ends the runtime's work before the locals go
    // away.
    std::promise<commands::testing::Reply> reply;
    runtime.deliver(commands::Invocation{name, commands::testing::body_from_text(body),
                                         commands::ReplyChannel([&reply](bool ok, std::string json) {
                                           reply.set_value({ok, std::move(json)});
                                         })});
    auto out = reply.get_future().get();
    runtime.join();
    return out;
  }

  std::string owner_;
};

// Covers the cleaning and the two checks after it. Separators and stray letters are dropped, and
// so is +91, even twice; a bare 91 or 0 in front counts as digits. Length is checked before the
// first digit, so "09876543210" is reported for its 11 digits, not for its leading 0.
TEST(ValidateIndianMobile, NormalisesOrRefuses) {
  struct Case {
    const char* typed;
    const char* expected;  // the ten digits, or the error
  } cases[] = {
      {"9876543210", "9876543210"},
      {"  +91 98765-43210 ", "9876543210"},
      {"(987) 654.3210", "9876543210"},
      {"98x76y543210", "9876543210"},
      {"+91+91 6000000000", "6000000000"},
      {"09876543210", "Invalid phone number: must be 10 digits, got 11"},
      {"919876543210", "Invalid phone number: must be 10 digits, got 12"},
      {"", "Invalid phone number: must be 10 digits, got 0"},
      {"98765", "Invalid phone number: must be 10 digits, got 5"},
      {"5876543210", "Invalid phone number: must start with 6, 7, 8, or 9"},
      {"0876543210", "Invalid phone number: must start with 6, 7, 8, or 9"},
  };
  for (const auto& c : cases) {
    auto r = validate_indian_mobile(c.typed);
    // Folds value and error into one string, so one column of the table can hold either outcome.
    EXPECT_EQ(r.ok() ? *r : r.error(), c.expected) << c.typed;
  }
}

TEST(IsValidEmail, Table) {
  struct Case {
    const char* email;
    bool valid;
  } cases[] = {
      {"a@b.in", true},       {" guest@mail.example.com ", true}, {"", true},       {"   ", true},
      {"a@b.c", false},       {"a@localhost", false},             {"@b.in", false}, {"a@b@c.in", false},
      {"a@b..in", false},     {"a@.b.in", false},                 {"a@b.in.", false}, {"plain", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_email(c.email), c.valid) << "'" << c.email << "'";
}

TEST_F(CustomersTest, CreateStoresTheNormalisedPhoneAndConsentAtCreation) {
  // The email is given but blank, the notes are not given at all: the first is stored as an empty
  // string, the second stays null.
  auto c = create(" +91 98765-43210", "  Asha  ", "  ", std::nullopt);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_TRUE(std::regex_match(c->id, std::regex("cust_[0-9a-f]{32}"))) << c->id;
  EXPECT_EQ(c->phone, "9876543210");
  EXPECT_EQ(c->name, "Asha");
  EXPECT_EQ(c->email, "");  // blanks pass the check and are stored trimmed
  EXPECT_EQ(c->notes, std::nullopt);
  EXPECT_FALSE(c->consent_marketing);
  EXPECT_TRUE(c->consent_data_storage);
  // Consent is dated by the same stamp as the record itself, not by a second reading of the clock.
  EXPECT_EQ(c->consent_given_at, c->created_at);
  EXPECT_EQ(c->updated_at, c->created_at);
  EXPECT_EQ(c->loyalty_tier, "bronze");
  EXPECT_EQ(c->credit_limit, std::nullopt);
  EXPECT_TRUE(c->credit_enabled);
  EXPECT_TRUE(c->created_at.starts_with("2025-03-01T14:05:09")) << c->created_at;
  // Registration leaves no customer entry in the audit log, unlike update, deletion and the paged
  // list.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'customer%'"), 0);
}

TEST_F(CustomersTest, CreateRefusals) {
  // The number the first case collides with. That case spells it with a blank, so duplicates must
  // be found on the cleaned digits.
  made("9876543210", "Asha");
  struct Case {
    std::string token;
    CreateCustomerInput input;
    const char* error;
  } cases[] = {
      {owner_, {"98765 43210", "Other", {}, {}, {}}, "A customer with this phone number already exists"},
      {owner_, {"9123456789", "Other", "a@b", {}, {}}, "Invalid email format"},
      {owner_, {"512345678", "Other", {}, {}, {}}, "Invalid phone number: must be 10 digits, got 9"},
      {session_for(kWaiterId), {"9123456789", "Other", {}, {}, {}}, "Permission denied: customer:create permission required"},
      {"nope", {"9123456789", "Other", {}, {}, {}}, "Invalid or expired session"},
  };
  // Each case has one thing wrong, except the nine-digit number that also starts with 5: there the
  // length error must win.
  for (auto& c : cases) {
    auto r = create_customer_command(ctx_, {c.token, c.input});
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // Just the customer made at the start remains, so no refused call stored a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
}

TEST_F(CustomersTest, UpdateAuditsTheGivenFieldsFirst) {
  auto c = made("9876543210", "Asha");
  // Moves the clock on, so that a rewritten updated_at would differ from the creation stamp.
  advance(std::chrono::seconds(60));

  // An update with no fields succeeds and leaves updated_at alone, yet is still audited, with an
  // empty field list.
  auto same = update_customer_command(ctx_, {owner_, c.id, UpdateCustomerInput{}});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->updated_at, c.updated_at);
  EXPECT_EQ(last_audit("customer_update"), R"({"fields_updated":[]}|)" + c.id);

  // The positions are name, email, notes and marketing consent; nullopt leaves a field as it is.
  // Changing marketing consent does not move consent_given_at, which keeps the time of creation.
  auto consent = update_customer_command(ctx_, {owner_, c.id, {std::nullopt, std::nullopt, std::nullopt, true}});
  ASSERT_TRUE(consent.ok()) << consent.error();
  EXPECT_TRUE(consent->consent_marketing);
  EXPECT_EQ(consent->name, "Asha");
  EXPECT_EQ(consent->consent_given_at, c.created_at);
  EXPECT_NE(consent->updated_at, c.updated_at);

  // A blank email is a value, not an omission: it clears the address to an empty string and is
  // listed among the updated fields.
  auto all = update_customer_command(ctx_, {owner_, c.id, {" Asha K ", " ", " vip ", false}});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->name, "Asha K");
  EXPECT_EQ(all->email, "");
  EXPECT_EQ(all->notes, "vip");
  EXPECT_EQ(last_audit("customer_update"),
            R"({"fields_updated":["name","email","notes","consent_marketing"]}|)" + c.id);

  // The email check comes before both the audit entry and the write. The count stays at 3, one for
  // each successful update above, and the valid name "X" sent along is not stored.
  auto bad = update_customer_command(ctx_, {owner_, c.id, {"X", "x@y", std::nullopt, std::nullopt}});
  EXPECT_EQ(bad.error(), "Invalid email format");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'customer_update'"), 3);
  EXPECT_EQ(text("SELECT name FROM customers"), "Asha K");

  // The audit entry is written before the customer is looked for, so even an unknown id leaves its
  // trace.
  auto missing = update_customer_command(ctx_, {owner_, "cust_gone", {"X", std::nullopt, std::nullopt, std::nullopt}});
  EXPECT_EQ(missing.error(), "Customer not found");
  EXPECT_EQ(last_audit("customer_update"), R"({"fields_updated":["name"]}|cust_gone)");
}

// The balance is compared with zero exactly, not after rounding: 0.001 prints as 0.00 in the
// message and still blocks the deletion. Debt and credit in the guest's favour get different
// texts.
TEST_F(CustomersTest, DeletionRefusesAnyBalanceButExactlyZero) {
  auto c = made("9876543210", "Asha");
  struct Case {
    double balance;
    const char* error;
  } cases[] = {
      {250, "Cannot delete customer with outstanding credit balance of 250.00. Settle the balance first."},
      {0.001, "Cannot delete customer with outstanding credit balance of 0.00. Settle the balance first."},
      {-20.5, "Cannot delete customer with credit balance of -20.50 (restaurant owes customer). Resolve the balance first."},
  };
  for (const auto& k : cases) {
    // to_string writes six decimals, so 0.001 reaches the table as 0.001000 and is not lost on the
    // way.
    exec("UPDATE customers SET credit_balance = " + std::to_string(k.balance));
    auto r = delete_customer_command(ctx_, {owner_, c.id});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), k.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE is_active = 1"), 1);
  // A deletion refused for its balance is not audited, unlike one for a customer who cannot be
  // found.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'customer_delete'"), 0);

  exec("UPDATE customers SET credit_balance = 0");
  // With the balance at zero, the permission is the one thing left to refuse: a manager's session
  // lacks it, the owner's has it.
  EXPECT_EQ(delete_customer_command(ctx_, {session_for(kManagerId), c.id}).error(),
            "Permission denied: customer:delete permission required");
  EXPECT_TRUE(delete_customer_command(ctx_, {owner_, c.id}).ok());
}

TEST_F(CustomersTest, DeletionAnonymisesAndFreesTheNumber) {
  auto c = made("9876543210", "Asha");
  // Gives the fields to be erased and the figures to be kept recognisable values, so the check
  // below can tell the two groups apart.
  exec("UPDATE customers SET email = 'a@b.in', notes = 'vip', consent_marketing = 1, loyalty_points = 40, "
       "loyalty_tier = 'Gold', total_orders = 3, total_spent = 900");
  // Separates the time of deletion from that of creation, so the kept consent stamp cannot be
  // mistaken for a new one.
  advance(std::chrono::seconds(30));
  ASSERT_TRUE(delete_customer_command(ctx_, {owner_, c.id}).ok());

  // One string shows the whole outcome. Name, number, email and notes are replaced or nulled, and
  // 000 is both consents and the active flag. Points, tier, order count and consent time survive,
  // and deleted_at equals updated_at. The id within the placeholder number keeps it distinct for
  // each customer.
  EXPECT_EQ(text("SELECT name || '|' || phone || '|' || COALESCE(email, 'null') || '|' || COALESCE(notes, 'null') || "
                 "'|' || consent_marketing || consent_data_storage || is_active || '|' || deleted_by || '|' || "
                 "(deleted_at = updated_at) || '|' || loyalty_points || loyalty_tier || '|' || total_orders || "
                 "'|' || consent_given_at FROM customers"),
            "Deleted Customer|DELETED_" + c.id + "|null|null|000|" + kOwnerId + "|1|40Gold|3|" + *c.consent_given_at);
  // The log keeps the last four digits of the number and nothing more of it.
  EXPECT_EQ(last_audit("customer_delete"), R"({"phone_masked":"XXXX3210"}|)" + c.id);

  // Deleting again is refused as not found, yet audited with an empty mask: the erased row no
  // longer offers a number to mask.
  EXPECT_EQ(delete_customer_command(ctx_, {owner_, c.id}).error(), "Customer not found");
  EXPECT_EQ(last_audit("customer_delete"), R"({"phone_masked":""}|)" + c.id);
  EXPECT_EQ(delete_customer_command(ctx_, {owner_, "cust_unknown"}).error(), "Customer not found");
  EXPECT_EQ(get_customer_command(ctx_, {owner_, c.id}).error(), "Customer not found");

  // The freed number gives a new record under a new id that starts with no points; nothing is
  // carried over from the erased one.
  auto again = create("9876543210", "Asha again");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_NE(again->id, c.id);
  EXPECT_EQ(again->loyalty_points, 0);
}

TEST_F(CustomersTest, LookupsByIdAndPhone) {
  auto c = made("9876543210", "Asha");
  // The number is cleaned as at registration before the lookup, so any accepted spelling finds the
  // stored ten digits.
  auto found = get_customer_by_phone_command(ctx_, {owner_, "+91 98765-43210"});
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->id, c.id);

  // Three outcomes have to stay apart: a match, an empty success for a valid number nobody has,
  // and an error for a number that is not valid.
  auto none = get_customer_by_phone_command(ctx_, {owner_, "9000000000"});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(get_customer_by_phone_command(ctx_, {owner_, "98765"}).error(),
            "Invalid phone number: must be 10 digits, got 5");
  EXPECT_EQ(get_customer_command(ctx_, {"bad", c.id}).error(), "Invalid or expired session");
  // A waiter may read a customer, though registering one was refused above.
  EXPECT_EQ(get_customer_command(ctx_, {session_for(kWaiterId), c.id})->name, "Asha");
}

TEST_F(CustomersTest, SearchNeedsTwoBytesAndRanksByOrders) {
  made("9876543210", "Asha");
  made("9123456789", "Ashok");
  made("8000000021", "Bashir");
  made("7000000000", "Zed");
  // Deleted before the searches, so that "as" would match the name Ashwin if erased customers were
  // still found by their old data.
  auto gone = made("6000000000", "Ashwin");
  exec("UPDATE customers SET total_orders = 5 WHERE name = 'Bashir'");
  ASSERT_TRUE(delete_customer_command(ctx_, {owner_, gone.id}).ok());

  // Joins the names in reply order, so one comparison checks both the matches and their ranking.
  auto names = [&](const std::string& q) {
    auto r = search_customers_command(ctx_, {owner_, q});
    EXPECT_TRUE(r.ok()) << r.error();
    std::string out;
    for (const auto& s : r.value_or({})) out += s.name + ",";
    return out;
  };
  EXPECT_EQ(names("a"), "");
  // The length is measured after trimming: five characters with one letter among them are still
  // too short.
  EXPECT_EQ(names("  a  "), "");
  // Matching works inside a name, so "as" finds Bashir, who leads with 5 orders; Asha and Ashok
  // tie at 0 and follow by name.
  EXPECT_EQ(names("as"), "Bashir,Asha,Ashok,");
  EXPECT_EQ(names("AS"), "Bashir,Asha,Ashok,");
  EXPECT_EQ(names("0021"), "Bashir,");  // digits anywhere in the number
  EXPECT_EQ(names("+91 98"), "");      // the prefix is not normalised for a search

  // The numbers run from 7000000110 to 7000000121, twelve valid and distinct ones, two more than a
  // search returns.
  for (int i = 0; i < 12; ++i) made("70000001" + std::to_string(10 + i), "Sam " + std::to_string(i));
  EXPECT_EQ(search_customers_command(ctx_, {owner_, "Sam"})->size(), 10u);
}

TEST_F(CustomersTest, ListFilters) {
  made("9876543210", "Asha");
  auto gone = made("9123456789", "Ashok");
  made("8000000000", "Bela");
  ASSERT_TRUE(delete_customer_command(ctx_, {owner_, gone.id}).ok());
  // Its anonymised number is "DELETED_" + its random id, which may hold any
  // digits searched for below: one fixed id of that shape keeps the answers fixed.
  exec("UPDATE customers SET phone = 'DELETED_cust_gone' WHERE id = '" + gone.id + "'");

  // Leaving out the filter lists active customers, while an empty filter sets no condition and
  // shows the deleted one too. A blank search is ignored; other searches are trimmed, disregard
  // case and look at names and numbers.
  struct Case {
    std::optional<CustomerFilter> filter;
    const char* names;
  } cases[] = {
      {std::nullopt, "Asha,Bela,"},
      {CustomerFilter{}, "Asha,Bela,Deleted Customer,"},
      {CustomerFilter{std::nullopt, false}, "Deleted Customer,"},
      {CustomerFilter{"  ", true}, "Asha,Bela,"},
      {CustomerFilter{" BEL ", std::nullopt}, "Bela,"},
      {CustomerFilter{"987", std::nullopt}, "Asha,"},
  };
  for (const auto& c : cases) {
    auto r = list_customers_command(ctx_, {owner_, c.filter});
    ASSERT_TRUE(r.ok()) << r.error();
    std::string out;
    for (const auto& x : *r) out += x.name + ",";
    EXPECT_EQ(out, c.names);
  }
  // 105 rows on top of Asha and Bela exceed the 100 that an unfiltered list returns.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 105) "
       "INSERT INTO customers (id, phone, name) SELECT 'cust_bulk' || i, '70000' || (10000 + i), 'Bulk' FROM n");
  EXPECT_EQ(list_customers_command(ctx_, {owner_, std::nullopt})->size(), 100u);
}

TEST_F(CustomersTest, PagedListClampsSortsAndAuditsAsGiven) {
  // Builds 120 guests with zero-padded names, so order by name agrees with order by number, and
  // with spending of ten times the number.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
       "INSERT INTO customers (id, phone, name, total_spent, created_at) "
       "SELECT 'cust_' || i, '70000' || (10000 + i), printf('Guest %03d', i), i * 10, "
       "printf('2025-01-01T00:00:%02d', i % 60) FROM n");
  // Leaves 119 active guests. Guest 120 would otherwise come first in the descending sorts.
  exec("UPDATE customers SET is_active = 0 WHERE id = 'cust_120'");

  // Size, limit and offset are what the reply must state after clamping, whereas audit holds the
  // request as sent. A null first marks an empty page, and a null audit skips that check.
  struct Case {
    CustomerListInput input;
    std::int32_t size, limit, offset;
    const char* first;
    const char* audit;
  } cases[] = {
      {{}, 50, 50, 0, "Guest 001", R"({"search":"","offset":0,"limit":50})"},
      {{std::nullopt, 0, -10, std::nullopt, std::nullopt}, 1, 1, 0, "Guest 001", R"({"search":"","offset":-10,"limit":0})"},
      {{std::nullopt, -5, std::nullopt, std::nullopt, std::nullopt}, 1, 1, 0, "Guest 001", R"({"search":"","offset":0,"limit":-5})"},
      {{std::nullopt, 500, 100, std::nullopt, std::nullopt}, 19, 100, 100, "Guest 101", R"({"search":"","offset":100,"limit":500})"},
      {{std::nullopt, std::nullopt, 250000, std::nullopt, std::nullopt}, 0, 50, 100000, nullptr, R"({"search":"","offset":250000,"limit":50})"},
      {{std::nullopt, 5, std::nullopt, "totalSpent", "desc"}, 5, 5, 0, "Guest 119", R"({"search":"","offset":0,"limit":5})"},
      {{std::nullopt, 5, std::nullopt, "totalSpent", "DESC"}, 5, 5, 0, "Guest 001", nullptr},
      {{std::nullopt, 5, std::nullopt, "phone", "desc"}, 5, 5, 0, "Guest 119", nullptr},
      {{std::nullopt, 5, std::nullopt, "total_spent", "desc"}, 5, 5, 0, "Guest 119", nullptr},
      {{" Guest 11 ", 3, std::nullopt, "name", "desc"}, 3, 3, 0, "Guest 119", R"({"search":" Guest 11 ","offset":0,"limit":3})"},
  };
  // Limits are held to 1..100 and offsets to 0..100000, so offset 100 with limit 500 gives the
  // last 119 - 100 = 19 guests. The order is reversed by lower-case "desc"; "DESC" sorts ascending
  // and starts at Guest 001.
  for (const auto& c : cases) {
    auto page = list_customers_paginated_command(ctx_, {owner_, c.input});
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(static_cast<std::int32_t>(page->customers.size()), c.size) << c.audit;
    EXPECT_EQ(page->limit, c.limit);
    EXPECT_EQ(page->offset, c.offset);
    // front() on the empty page at offset 100000 would be undefined, so such a case carries no
    // name.
    if (c.first) {
      EXPECT_EQ(page->customers.front().name, c.first) << c.audit;
    }
    if (c.audit) {
      // Viewing a list concerns no single customer, so the entity id is empty and the text ends in
      // the bar.
      EXPECT_EQ(last_audit("customer_list_view"), std::string(c.audit) + "|");
    }
    // The total counts matches across all pages, regardless of limit and offset. The search finds
    // ten guests only because its blanks are trimmed, though the audit entry keeps them.
    EXPECT_EQ(page->total, c.input.search ? 10 : 119);  // "Guest 110".."Guest 119", the last one deleted
  }
}

// The page's total and every sort see the active customers alone, whatever
// else a row's flag holds (a copy from another terminal may carry any
// value): each sort, each way, in its order, with no other row on it.
TEST_F(CustomersTest, PagedListCountsAndSortsOnlyTheActiveCustomers) {
  // The four rows whose ids start with x hold 0, NULL, 2 and 'yes' as their flag. Their names come
  // early in the alphabet and their figures lie among or beyond the others, so one let through
  // would show in the sorts. Date styles are mixed on purpose to rule out ordering by plain text.
  exec("INSERT INTO customers (id, phone, name, total_orders, total_spent, last_order_at, created_at, is_active) "
       "VALUES ('c1', '7000000001', 'Chitra', 3, 300, '2025-03-01T10:00:00+05:30', '2024-01-03T09:00:00+05:30', 1), "
       "('c2', '7000000002', 'Anil', 9, 50.5, NULL, '2024-01-01T09:00:00+05:30', 1), "
       "('c3', '7000000003', 'Bina', 1, 900, '2025-03-01T05:00:00Z', '2024-01-02 03:00:00', 1), "
       "('x0', '7000000004', 'Aaron', 5, 500, '2025-03-02T10:00:00Z', '2024-01-04T09:00:00Z', 0), "
       "('xn', '7000000005', 'Abel', 5, 500, '2025-03-02T10:00:00Z', '2024-01-04T09:00:00Z', NULL), "
       "('x2', '7000000006', 'Ada', 5, 500, '2025-03-02T10:00:00Z', '2024-01-04T09:00:00Z', 2), "
       "('xt', '7000000007', 'Adi', 5, 500, '2025-03-02T10:00:00Z', '2024-01-04T09:00:00Z', 'yes')");
  struct Case {
    const char* sort_by;
    const char* ascending;  // the page's names in ascending order
  } cases[] = {
      {"name", "Anil,Bina,Chitra,"},        {"createdAt", "Anil,Bina,Chitra,"},
      {"totalSpent", "Anil,Chitra,Bina,"},  {"totalOrders", "Bina,Chitra,Anil,"},
      {"lastOrderAt", "Anil,Chitra,Bina,"},  // no visit first; 10:00 in India is 04:30 UTC
  };
  for (const auto& c : cases) {
    for (const char* order : {"asc", "desc"}) {
      SCOPED_TRACE(std::string(c.sort_by) + " " + order);
      auto page = list_customers_paginated_command(ctx_, {owner_, {std::nullopt, 10, std::nullopt, c.sort_by, order}});
      ASSERT_TRUE(page.ok()) << page.error();
      EXPECT_EQ(page->total, 3);
      std::vector<std::string> names;
      for (const auto& x : page->customers) names.push_back(x.name + ",");
      // No two active guests tie in any sort, so the descending page must be the exact reverse,
      // and one expected string serves both directions. Anil, who has no visit, therefore comes
      // last when lastOrderAt descends.
      if (std::string(order) == "desc") std::reverse(names.begin(), names.end());
      EXPECT_EQ(std::accumulate(names.begin(), names.end(), std::string()), c.ascending);
    }
  }
  // Aaron also contains an "n", but his flag is 0, so neither the page nor the total may count
  // him.
  auto searched = list_customers_paginated_command(ctx_, {owner_, {"n", 10, std::nullopt, "name", "asc"}});
  ASSERT_TRUE(searched.ok()) << searched.error();
  EXPECT_EQ(searched->total, 2);  // Anil, Bina
}

TEST_F(CustomersTest, PagedListFailsWithoutItsAuditEntry) {
  made("9876543210", "Asha");
  // Makes each insert into the audit log fail. The list call must then return the error and no
  // customers, so a customer list is not handed out without a record of the viewing.
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  auto page = list_customers_paginated_command(ctx_, {owner_, {}});
  ASSERT_FALSE(page.ok());
  EXPECT_NE(page.error().find("audit refused"), std::string::npos) << page.error();
}

TEST_F(CustomersTest, StatisticsSkipDeletedCustomersAndRecountCompletedOrders) {
  auto c = made("9876543210", "Asha");
  with_conn([&](db::Connection& conn) {
    // Adds one order of 120.5 to the running figures: the count becomes 1, both sums 120.5, and
    // the last order takes the time of the update.
    EXPECT_TRUE(update_customer_order_stats(conn, services(), c.id, 120.5).ok());
    // An id that matches no customer is a success that changes nothing, so a caller does not fail
    // over it.
    EXPECT_TRUE(update_customer_order_stats(conn, services(), "cust_none", 99).ok());
    return 0;
  });
  EXPECT_EQ(text("SELECT total_orders || '|' || total_spent || '|' || lifetime_spent || '|' || "
                 "(last_order_at = updated_at) FROM customers"),
            "1|120.5|120.5|1");
  with_conn([&](db::Connection& conn) {
    // Recounting rebuilds the figures from the orders table instead of adjusting them. No order
    // exists there, so the 120.5 added before disappears and the last order becomes null.
    EXPECT_TRUE(recalculate_customer_stats(conn, services(), c.id).ok());
    return 0;
  });
  EXPECT_EQ(text("SELECT total_orders || '|' || total_spent || '|' || lifetime_spent || '|' || "
                 "COALESCE(last_order_at, 'null') FROM customers"),
            "0|0.0|0.0|null");
}

TEST_F(CustomersTest, OrderHistoryAndLinking) {
  auto c = made("9876543210", "Asha");
  auto other = made("9123456789", "Ravi");
  // Each order carries Asha's number, whoever it belongs to; an empty customer becomes NULL,
  // meaning not yet linked. The minute is added to 10:10, so o1 is at 10:11 and o4 at 10:14.
  auto order = [&](const std::string& id, const std::string& status, const std::string& customer, int minute,
                   double total) {
    exec("INSERT INTO orders (id, order_number, order_type, status, customer_id, customer_phone, grand_total, "
         "created_at, updated_at) VALUES ('" + id + "', 'N-" + id + "', 'dine_in', '" + status + "', " +
         (customer.empty() ? std::string("NULL") : "'" + customer + "'") + ", '9876543210', " + std::to_string(total) +
         ", '2025-03-01T10:" + std::to_string(10 + minute) + ":00+05:30', '2025-03-01T10:00:00+05:30')");
  };
  order("o1", "completed", "", 1, 100);
  order("o2", "active", "", 2, 50);
  order("o3", "cancelled", "", 3, 70);
  order("o4", "completed", other.id, 4, 30);  // same number, already someone else's

  // Takes orders with this number that have no customer yet and are not cancelled: o1 and o2. o3
  // is cancelled and o4 already belongs to Ravi.
  auto linked = link_customer_history_command(ctx_, {owner_, c.id});
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(*linked, 2);
  // Linking also recounts the figures. o2 is linked but still active, so the sum stays at 100 and
  // the last order at o1's 10:11, not o2's 10:12.
  EXPECT_EQ(text("SELECT total_orders || '|' || total_spent || '|' || last_order_at FROM customers WHERE id = '" +
                 c.id + "'"),
            "1|100.0|2025-03-01T10:11:00+05:30");  // only the completed one counts
  EXPECT_EQ(text("SELECT customer_id FROM orders WHERE id = 'o4'"), other.id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'o3' AND customer_id IS NULL"), 1);
  // A second run finds nothing unlinked and reports 0, so repeating the call does no harm to
  // existing links.
  EXPECT_EQ(*link_customer_history_command(ctx_, {owner_, c.id}), 0);

  // The history, unlike the figures, includes the active order, and it puts the newest first: o2
  // at 10:12 before o1 at 10:11.
  auto history = get_customer_orders_command(ctx_, {owner_, c.id, std::nullopt});
  ASSERT_TRUE(history.ok()) << history.error();
  ASSERT_EQ(history->size(), 2u);
  EXPECT_EQ((*history)[0].id, "o2");
  EXPECT_EQ(json::to_json((*history)[1]),
            R"({"id":"o1","orderNumber":"N-o1","orderType":"dine_in","grandTotal":100.0,)"
            R"("createdAt":"2025-03-01T10:11:00+05:30"})");
  // A limit of zero or less is raised to 1 instead of returning nothing or everything.
  EXPECT_EQ(get_customer_orders_command(ctx_, {owner_, c.id, 0})->size(), 1u);
  EXPECT_EQ(get_customer_orders_command(ctx_, {owner_, c.id, -3})->size(), 1u);
  // An unknown customer has an empty history, not an error; linking, below, does refuse a customer
  // who is gone.
  EXPECT_TRUE(get_customer_orders_command(ctx_, {owner_, "cust_nobody", 500})->empty());

  ASSERT_TRUE(delete_customer_command(ctx_, {owner_, other.id}).ok());
  EXPECT_EQ(link_customer_history_command(ctx_, {owner_, other.id}).error(), "Customer not found");
}

// 10:11 in India is 04:41 UTC: the order stamped 05:00 UTC is the newer one,
// whatever its text says, and so is the guest last seen then.
TEST_F(CustomersTest, OrderTimesCompareAsInstants) {
  auto c = made("9876543210", "Asha");
  auto b = made("9123456789", "Bela");
  auto order = [&](const std::string& id, const std::string& customer, const std::string& at) {
    exec("INSERT INTO orders (id, order_number, order_type, status, customer_id, grand_total, created_at, updated_at) "
         "VALUES ('" + id + "', 'N-" + id + "', 'dine_in', 'completed', '" + customer + "', 10, '" + at + "', '" + at +
         "')");
  };
  // As text "T10:11" sorts after "T05:00", so comparing strings would put these two orders the
  // wrong way round.
  order("o_india", c.id, "2025-03-01T10:11:00+05:30");
  order("o_utc", c.id, "2025-03-01T05:00:00Z");
  auto history = get_customer_orders_command(ctx_, {owner_, c.id, std::nullopt});
  ASSERT_TRUE(history.ok()) << history.error();
  ASSERT_EQ(history->size(), 2u);
  EXPECT_EQ((*history)[0].id, "o_utc");

  with_conn([&](db::Connection& conn) {
    EXPECT_TRUE(recalculate_customer_stats(conn, services(), c.id).ok());
    return 0;
  });
  // The comparison works on instants, but the winning stamp is stored in its own spelling, with
  // its Z.
  EXPECT_EQ(text("SELECT last_order_at FROM customers WHERE id = '" + c.id + "'"), "2025-03-01T05:00:00Z");

  // Gives Bela the earlier instant with the later-looking text, so the descending page below
  // starts with Asha only when times are compared as instants.
  exec("UPDATE customers SET last_order_at = '2025-03-01T10:11:00+05:30' WHERE id = '" + b.id + "'");
  auto page = list_customers_paginated_command(ctx_, {owner_, {std::nullopt, 2, std::nullopt, "lastOrderAt", "desc"}});
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->customers.size(), 2u);
  EXPECT_EQ(page->customers[0].name, "Asha");
}

TEST_F(CustomersTest, RepliesThroughTheDispatcher) {
  auto created = dispatch("create_customer", R"({"token":")" + owner_ +
                                                 R"(","input":{"phone":"9876543210","name":"Asha","consentMarketing":true}})");
  ASSERT_TRUE(created.ok) << created.json;
  // Fixes the member names, their order and the number style: money is written 0.0, counts 0, and
  // absent values appear as null instead of being left out. Just the random id and the stamps are
  // matched by pattern.
  std::regex shape(
      R"(\{"id":"cust_[0-9a-f]{32}","phone":"9876543210","name":"Asha","email":null,"notes":null,"totalOrders":0,)"
      R"("totalSpent":0\.0,"lastOrderAt":null,"loyaltyPoints":0,"loyaltyTier":"bronze","lifetimeSpent":0\.0,)"
      R"("consentMarketing":true,"consentDataStorage":true,"consentGivenAt":"[^"]+","createdBy":null,"terminalId":null,)"
      R"("isActive":true,"createdAt":"[^"]+","updatedAt":"[^"]+","creditLimit":null,"creditBalance":0\.0,)"
      R"("creditEnabled":true\})");
  EXPECT_TRUE(std::regex_match(created.json, shape)) << created.json;

  auto none = dispatch("get_customer_by_phone", R"({"token":")" + owner_ + R"(","phone":"9000000000"})");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.json, "null");
  // A refusal travels through the same channel as a success, told apart by the ok flag, with the
  // message as a JSON string.
  auto gone = dispatch("delete_customer", R"({"token":")" + owner_ + R"(","id":"cust_x"})");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.json, R"("Customer not found")");
  // A missing argument is refused while the arguments are read, in a message that names it between
  // backticks.
  auto missing = dispatch("update_customer", R"({"token":")" + owner_ + R"(","input":{}})");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("`id`"), std::string::npos) << missing.json;
}

}  // namespace
}  // namespace tavolyn::customers
