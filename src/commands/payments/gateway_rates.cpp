/*
 * Keeps the table of charges that payment gateways take, one row per payment method, gateway name
 * and card network, and serves the calls that list, add, change, deactivate and seed them. Rows
 * are read through one shared column list, and each write is read back or read beforehand so that
 * the audit entry and the returned value carry what the table holds. Validation comes before the
 * first write. Deleting only clears the active flag, so the row stays in the table but leaves the
 * list. Seeding looks at past payments and adds zero rates for the method and gateway pairs that
 * have no row yet.
 */
#include <string>
#include <utility>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/payments/settlements.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "models/money/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::payments {
namespace {

// Callers append their WHERE directly to this text, so the trailing space has to stay. The
// comparison on is_active turns a stored number into 0 or 1: a stored 2 reads as 0, which agrees
// with the list's own filter.
constexpr const char* kRateColumns =
    "SELECT id, payment_method, gateway_name, rate_percent, per_txn_fee, card_network, (is_active = 1) AS is_active, "
    "created_at, updated_at FROM gateway_rates ";

// The four names are spelled out again in the query of auto_seed_gateway_rates and in the refusal
// text of create_gateway_rate; a method added here has to be added there too, or it could be
// created by hand but never seeded. Matching is exact, so "Card" is refused.
bool is_digital_method(const std::string& method) {
  return method == "card" || method == "upi" || method == "wallet" || method == "aggregator";
}

// Finds a rate whether it is active or not, which lets delete_gateway_rate tell an inactive rate
// from an unknown one. A failed read and a missing row both come back under the same "Gateway rate
// not found: " prefix, followed by the database's text.
Result<GatewayRate> fetch_gateway_rate(db::Connection& conn, const std::string& id) {
  auto row = conn.query_row(std::string(kRateColumns) + "WHERE id = ?1", models::RowReader<GatewayRate>{}, id);
  if (!row) return err("Gateway rate not found: " + row.error().text());
  return *row;
}

// The result of the audit write is dropped on purpose: a rate change stands even when its audit
// entry cannot be recorded. Callers therefore run this only once their own write has succeeded.
void audit_quietly(db::Connection& conn, const Services& services, const Actor& actor, const char* action,
                   const std::string& id, std::string details) {
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = action;
  entry.entity_type = "gateway_rate";
  entry.entity_id = id;
  entry.details = std::move(details);
  (void)audit::record_audit_entry(conn, services, entry);
}

// In every entry built from this, the keys are added in alphabetical order, nested objects
// included; keep that order when adding a key so that entries stay uniform.
audit::Details compact() { return audit::Details(audit::Details::Style::Compact); }

}  // namespace

Result<std::vector<GatewayRate>> get_gateway_rates(db::Connection& conn, const Services&, const Actor&) {
  auto statement = conn.prepare_cached(std::string(kRateColumns) +
                                       "WHERE is_active = 1 ORDER BY payment_method, gateway_name");
  if (!statement) return err("Failed to prepare query: " + statement.error().text());
  std::vector<GatewayRate> rates;
  models::RowReader<GatewayRate> reader;
  // A step has three outcomes: an error, false at the end of the rows, or true with a row to read.
  // An error at any row drops the rates gathered so far, so the caller never takes a partial list
  // for the whole one.
  while (true) {
    auto more = statement->step();
    if (!more) return err("Failed to query gateway rates: " + more.error().text());
    if (!*more) break;
    auto rate = reader(statement->row());
    if (!rate) return err("Failed to read gateway rate rows: " + rate.error().text());
    rates.push_back(std::move(*rate));
  }
  return rates;
}

Result<GatewayRate> create_gateway_rate(db::Connection& conn, const Services& services, const Actor& actor,
                                        const CreateGatewayRateInput& input) {
  if (!is_digital_method(input.payment_method)) {
    return err("Invalid payment method: '" + input.payment_method +
               "'. Must be one of: card, upi, wallet, aggregator.");
  }
  // Zero is accepted for both figures, as seeded rates rely on it; only values below it are
  // refused.
  if (input.rate_percent < 0) return err("rate_percent must be >= 0.");
  if (input.per_txn_fee < 0) return err("per_txn_fee must be >= 0.");
  // An absent gateway or network is stored as empty text, not NULL. SQLite treats NULLs as
  // distinct from each other in a unique index, so NULLs here would let duplicates through.
  const std::string gateway = input.gateway_name.value_or("");
  // Networks are typed by people ("VISA", "RuPay", "МИР"): every script's
  // capitals fold, so one network is one key whatever the case it came in.
  const std::string network = unicode_lower(input.card_network.value_or(""));

  const std::string id = new_uuid_v4();
  auto inserted = conn.execute(
      "INSERT INTO gateway_rates (id, payment_method, gateway_name, rate_percent, per_txn_fee, card_network) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      id, input.payment_method, gateway, input.rate_percent, input.per_txn_fee, network);
  if (!inserted) {
    const std::string& why = inserted.error().text();
    // A broken unique constraint is recognised by the wording of SQLite's message, and is turned
    // into a text naming the clashing method, gateway and network. Other failures keep the
    // database's text.
    if (why.find("UNIQUE") != std::string::npos || why.find("unique") != std::string::npos) {
      return err("A gateway rate for '" + input.payment_method + "' / '" + gateway + "' / '" + network +
                 "' already exists.");
    }
    return err("Failed to create gateway rate: " + why);
  }
  // The row is read back because the insert leaves is_active, created_at and updated_at to the
  // table's defaults.
  auto stored = fetch_gateway_rate(conn, id);
  if (!stored) return err("Failed to fetch created gateway rate: " + stored.error());

  audit_quietly(conn, services, actor, "gateway_rate_created", id,
                compact()
                    .text("card_network", stored->card_network)
                    .text("gateway_name", stored->gateway_name)
                    .text("payment_method", stored->payment_method)
                    .real("per_txn_fee", stored->per_txn_fee)
                    .real("rate_percent", stored->rate_percent)
                    .str());
  return stored;
}

Result<GatewayRate> update_gateway_rate(db::Connection& conn, const Services& services, const Actor& actor,
                                        const std::string& id, const UpdateGatewayRateInput& input) {
  if (input.rate_percent && *input.rate_percent < 0) return err("rate_percent must be >= 0.");
  if (input.per_txn_fee && *input.per_txn_fee < 0) return err("per_txn_fee must be >= 0.");
  // Read ahead of the update because the old figures are gone afterwards, and the audit entry
  // needs them. A failure is not returned here: an unknown id is reported further down, when the
  // update changes no row.
  auto before = fetch_gateway_rate(conn, id);
  if (!input.rate_percent && !input.per_txn_fee) return err("No fields provided to update.");

  // The placeholders are numbered by what is present. With both figures the rate is ?1, the fee ?2
  // and the id ?3; with the fee alone it becomes "SET per_txn_fee = ?1, updated_at = ... WHERE id
  // = ?2". The numbers here and the arguments bound below must change together. Only fixed text is
  // joined in; the values are bound.
  std::string sql = "UPDATE gateway_rates SET ";
  if (input.rate_percent) sql += "rate_percent = ?1, ";
  if (input.per_txn_fee) sql += input.rate_percent ? "per_txn_fee = ?2, " : "per_txn_fee = ?1, ";
  sql += "updated_at = datetime('now', 'localtime') WHERE id = ";
  sql += input.rate_percent && input.per_txn_fee ? "?3" : "?2";
  auto changed = input.rate_percent && input.per_txn_fee
                     ? conn.execute(sql, *input.rate_percent, *input.per_txn_fee, id)
                     : conn.execute(sql, input.rate_percent ? *input.rate_percent : *input.per_txn_fee, id);
  if (!changed) return err("Failed to update gateway rate: " + changed.error().text());
  if (*changed == 0) return err("Gateway rate not found.");

  auto stored = fetch_gateway_rate(conn, id);
  if (!stored) return err("Failed to fetch updated gateway rate: " + stored.error());

  auto earlier = compact();
  if (before) {
    earlier.real("per_txn_fee", before->per_txn_fee).real("rate_percent", before->rate_percent);
  } else {
    // Reached when the earlier read failed but the update still found the row; nulls record that
    // the old figures are not known.
    earlier.null("per_txn_fee").null("rate_percent");
  }
  audit_quietly(conn, services, actor, "gateway_rate_updated", id,
                compact()
                    .object("after", compact()
                                         .real("per_txn_fee", stored->per_txn_fee)
                                         .real("rate_percent", stored->rate_percent))
                    .object("before", earlier)
                    .text("gateway_name", stored->gateway_name)
                    .text("payment_method", stored->payment_method)
                    .str());
  return stored;
}

Result<std::string> delete_gateway_rate(db::Connection& conn, const Services& services, const Actor& actor,
                                        const std::string& id) {
  auto rate = fetch_gateway_rate(conn, id);
  if (!rate) return err("Gateway rate not found.");
  if (!rate->is_active) return err("Gateway rate is already inactive.");
  auto done = conn.execute(
      "UPDATE gateway_rates SET is_active = 0, updated_at = datetime('now', 'localtime') WHERE id = ?1", id);
  if (!done) return err("Failed to deactivate gateway rate: " + done.error().text());

  audit_quietly(conn, services, actor, "gateway_rate_deleted", id,
                compact()
                    .text("gateway_name", rate->gateway_name)
                    .text("id", id)
                    .text("payment_method", rate->payment_method)
                    .real("per_txn_fee", rate->per_txn_fee)
                    .real("rate_percent", rate->rate_percent)
                    .str());
  return std::string("Gateway rate deactivated.");
}

Result<std::vector<GatewayRate>> auto_seed_gateway_rates(db::Connection& conn, const Services& services,
                                                         const Actor& actor) {
  // The pairs are all read, and the statement handed back, before the writes begin.
  std::vector<std::pair<std::string, std::string>> pairs;
  {
    // COALESCE makes a payment with no gateway and one with an empty gateway the same pair, so
    // both seed a single row. The NOT EXISTS test ignores is_active and card_network: a
    // deactivated rate, or one for a single network, is enough to keep its pair from being seeded
    // again.
    auto statement = conn.prepare_cached(
        "SELECT DISTINCT p.payment_method, COALESCE(p.gateway_name, '') AS gateway_name FROM payments p "
        "JOIN orders o ON o.id = p.order_id "
        "WHERE p.payment_method IN ('card', 'upi', 'wallet', 'aggregator') AND o.status != 'cancelled' "
        "AND NOT EXISTS (SELECT 1 FROM gateway_rates g WHERE g.payment_method = p.payment_method "
        "AND g.gateway_name = COALESCE(p.gateway_name, ''))");
    if (!statement) return err("Failed to prepare auto-seed query: " + statement.error().text());
    models::RowReader<models::PaymentMethodGateway> read;
    while (true) {
      auto more = statement->step();
      if (!more) return err("Failed to query payment combos: " + more.error().text());
      if (!*more) break;
      auto combo = read(statement->row());
      if (!combo) return err("Failed to read combo rows: " + combo.error().text());
      pairs.emplace_back(std::move(combo->payment_method), std::move(combo->gateway_name));
    }
  }

  auto tx = conn.immediate_transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  std::vector<GatewayRate> created;
  for (const auto& [method, gateway] : pairs) {
    const std::string id = new_uuid_v4();
    // Seeded rows start at a zero rate and fee with no network, and stay so until
    // update_gateway_rate sets real figures.
    auto inserted = conn.execute(
        "INSERT OR IGNORE INTO gateway_rates (id, payment_method, gateway_name, rate_percent, per_txn_fee, "
        "card_network) VALUES (?1, ?2, ?3, 0, 0, '')",
        id, method, gateway);
    if (!inserted) return err("Failed to insert seeded gateway rate: " + inserted.error().text());
    auto stored = fetch_gateway_rate(conn, id);
    if (!stored) return err("Failed to fetch seeded gateway rate: " + stored.error());
    // Written before the commit on the same connection, one entry per seeded rate, with a "seeded"
    // flag that sets it apart from a rate entered by hand.
    audit_quietly(conn, services, actor, "gateway_rate_created", id,
                  compact()
                      .text("gateway_name", stored->gateway_name)
                      .text("payment_method", stored->payment_method)
                      .flag("seeded", true)
                      .str());
    created.push_back(std::move(*stored));
  }
  auto committed = tx->commit();
  if (!committed) return err("Failed to commit transaction: " + committed.error().text());
  return created;
}

}  // namespace tavolyn::payments
