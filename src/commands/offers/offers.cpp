// Keeping the restaurant's offers: list, read, create, change, delete.
#include "commands/offers/offers.hpp"

#include <array>
#include <string_view>

#include "commands/offers/evaluation.hpp"
#include "commands/offers/order_offer.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::offers {
namespace {

using models::CreateOfferInput;
using models::OfferRule;
using models::UpdateOfferInput;

constexpr const char* kOfferById = "SELECT " TAVOLYN_OFFER_COLUMNS " FROM offers WHERE id = ?1";
// ?1 is_active (1/0) or NULL, ?2 offer type or NULL, ?3 1 to keep expired offers.
// Expiry is judged by the database's UTC date.
constexpr const char* kOfferList =
    "SELECT " TAVOLYN_OFFER_COLUMNS " FROM offers WHERE (?1 IS NULL OR is_active = ?1) "
    "AND (?2 IS NULL OR offer_type = ?2) AND (?3 = 1 OR valid_until IS NULL OR valid_until >= date('now')) "
    "ORDER BY priority DESC, created_at DESC";
constexpr const char* kInsertOffer =
    "INSERT INTO offers (id, name, description, offer_type, is_active, priority, valid_from, valid_until, "
    "applicable_days, applicable_hours, applicable_order_types, min_order_amount, max_discount_amount, "
    "new_customers_only, usage_limit, usage_count, per_customer_limit, auto_apply, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0, ?15, ?16, ?17, ?17)";
constexpr const char* kInsertRule =
    "INSERT INTO offer_rules (id, offer_id, rule_type, item_id, category_id, min_quantity, min_amount, rule_order, "
    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kInsertReward =
    "INSERT INTO offer_rewards (id, offer_id, reward_type, item_id, category_id, quantity, discount_type, "
    "discount_value, apply_to, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// A NULL parameter keeps the column; an update cannot set a column to NULL.
constexpr const char* kUpdateOffer =
    "UPDATE offers SET name = COALESCE(?1, name), description = COALESCE(?2, description), "
    "is_active = COALESCE(?3, is_active), priority = COALESCE(?4, priority), valid_from = COALESCE(?5, valid_from), "
    "valid_until = COALESCE(?6, valid_until), applicable_days = COALESCE(?7, applicable_days), "
    "applicable_hours = COALESCE(?8, applicable_hours), "
    "applicable_order_types = COALESCE(?9, applicable_order_types), "
    "min_order_amount = COALESCE(?10, min_order_amount), max_discount_amount = COALESCE(?11, max_discount_amount), "
    "new_customers_only = COALESCE(?12, new_customers_only), usage_limit = COALESCE(?13, usage_limit), "
    "per_customer_limit = COALESCE(?14, per_customer_limit), auto_apply = COALESCE(?15, auto_apply), "
    "updated_at = ?16 WHERE id = ?17";

constexpr std::array<std::string_view, 6> kOfferTypes = {"bogo", "combo", "volume", "category", "happy_hour",
                                                          "first_time"};
constexpr std::array<std::string_view, 4> kRuleTypes = {"buy_item", "buy_category", "buy_quantity", "spend_amount"};
constexpr std::array<std::string_view, 4> kRewardTypes = {"free_item", "discount_item", "discount_order",
                                                           "discount_category"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& known, std::string_view value) {
  for (auto k : known) {
    if (k == value) return true;
  }
  return false;
}

Status check_lengths(const std::optional<std::string>& name, const std::optional<std::string>& description) {
  if (name && count_code_points(*name) > kOfferNameMax) {
    return err("Name exceeds maximum length of " + std::to_string(kOfferNameMax) + " characters");
  }
  if (description && count_code_points(*description) > kOfferDescriptionMax) {
    return err("Description exceeds maximum length of " + std::to_string(kOfferDescriptionMax) + " characters");
  }
  return {};
}

Status check_new_offer(const CreateOfferInput& in) {
  TRY(check_lengths(in.name, in.description));
  if (!one_of(kOfferTypes, in.offer_type)) return err("Invalid offer type: " + in.offer_type);
  if (in.rules.empty()) return err("At least one rule is required");
  if (in.rewards.empty()) return err("At least one reward is required");
  for (const auto& rule : in.rules) {
    if (!one_of(kRuleTypes, rule.rule_type)) return err("Invalid rule type: " + rule.rule_type);
  }
  for (const auto& reward : in.rewards) {
    if (!one_of(kRewardTypes, reward.reward_type)) return err("Invalid reward type: " + reward.reward_type);
  }
  return {};
}

template <class T>
std::optional<std::string> json_text(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return json::to_json(*value);
}

std::optional<int> flag(const std::optional<bool>& value) {
  if (!value) return std::nullopt;
  return *value ? 1 : 0;
}

// The current name of a menu item or category; none when it cannot be found.
std::optional<std::string> name_of(db::Connection& conn, const char* table, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  std::string sql = std::string("SELECT name FROM ") + table + " WHERE id = ?1";
  auto name = conn.query_one<std::optional<std::string>>(sql, *id);
  return name.ok() ? *name : std::nullopt;
}

Result<OfferDetail> with_lists(db::Connection& conn, models::Offer offer) {
  OfferDetail detail;
  static_cast<models::Offer&>(detail) = std::move(offer);
  detail.rules = TRY(load_offer_rules(conn, detail.id));
  detail.rewards = TRY(load_offer_rewards(conn, detail.id));
  return detail;
}

// Writes the offer with its rules and rewards; the caller's transaction
// undoes everything on a failure.
Result<OfferDetail> write_offer(db::Connection& conn, const CreateOfferInput& in, const std::string& now) {
  OfferDetail out;
  out.id = new_uuid_v4();
  out.name = in.name;
  out.description = in.description;
  out.offer_type = in.offer_type;
  out.is_active = true;
  out.priority = in.priority.value_or(0);
  out.valid_from = in.valid_from;
  out.valid_until = in.valid_until;
  out.applicable_days = json_text(in.applicable_days);
  out.applicable_hours = json_text(in.applicable_hours);
  out.applicable_order_types = json_text(in.applicable_order_types);
  out.min_order_amount = in.min_order_amount.value_or(0.0);
  out.max_discount_amount = in.max_discount_amount;
  out.new_customers_only = in.new_customers_only.value_or(false);
  out.usage_limit = in.usage_limit;
  out.usage_count = 0;
  out.per_customer_limit = in.per_customer_limit.value_or(0);
  out.auto_apply = in.auto_apply.value_or(true);
  out.created_at = now;
  out.updated_at = now;
  auto offer = conn.execute(kInsertOffer, out.id, out.name, out.description, out.offer_type, out.priority,
                            out.valid_from, out.valid_until, out.applicable_days, out.applicable_hours,
                            out.applicable_order_types, out.min_order_amount, out.max_discount_amount,
                            out.new_customers_only ? 1 : 0, out.usage_limit, out.per_customer_limit,
                            out.auto_apply ? 1 : 0, now);
  if (!offer) return err("Failed to create offer: " + offer.error().text());

  for (std::size_t p = 0; p < in.rules.size(); ++p) {
    const auto& r = in.rules[p];
    OfferRule rule{new_uuid_v4(), out.id, r.rule_type, r.item_id, name_of(conn, "menu_items", r.item_id),
                   r.category_id, name_of(conn, "categories", r.category_id), r.min_quantity.value_or(1),
                   r.min_amount, r.rule_order.value_or(static_cast<std::int32_t>(p)), now};
    auto inserted = conn.execute(kInsertRule, rule.id, rule.offer_id, rule.rule_type, rule.item_id,
                                 rule.category_id, rule.min_quantity, rule.min_amount, rule.rule_order, now);
    if (!inserted) return err("Failed to create rule: " + inserted.error().text());
    out.rules.push_back(std::move(rule));
  }
  for (const auto& r : in.rewards) {
    models::OfferReward reward{new_uuid_v4(), out.id, r.reward_type, r.item_id,
                               name_of(conn, "menu_items", r.item_id), r.category_id,
                               name_of(conn, "categories", r.category_id), r.discount_type, r.discount_value,
                               r.quantity.value_or(1), r.apply_to.value_or("all"), now};
    auto inserted = conn.execute(kInsertReward, reward.id, reward.offer_id, reward.reward_type, reward.item_id,
                                 reward.category_id, reward.quantity, reward.discount_type, reward.discount_value,
                                 reward.apply_to, now);
    if (!inserted) return err("Failed to create reward: " + inserted.error().text());
    out.rewards.push_back(std::move(reward));
  }
  return out;
}

bool any_given(const UpdateOfferInput& in) {
  return in.name || in.description || in.is_active || in.priority || in.valid_from || in.valid_until ||
         in.applicable_days || in.applicable_hours || in.applicable_order_types || in.min_order_amount ||
         in.max_discount_amount || in.new_customers_only || in.usage_limit || in.per_customer_limit || in.auto_apply;
}

}  // namespace

Result<OfferDetail> load_offer_detail(db::Connection& conn, std::string_view offer_id) {
  auto offer = conn.query_row(kOfferById, models::RowReader<models::Offer>{}, offer_id);
  if (!offer) return err("Offer not found: " + offer.error().text());
  return with_lists(conn, std::move(offer).value());
}

Result<std::vector<OfferDetail>> get_offers(db::Connection& conn, const Services&, const Actor&,
                                            const std::optional<commands::OfferFilter>& filter) {
  commands::OfferFilter f = filter.value_or(commands::OfferFilter{});
  int keep_expired = f.include_expired.value_or(false) ? 1 : 0;
  auto offers = TRY(conn.query_map(kOfferList, models::RowReader<models::Offer>{}, flag(f.is_active), f.offer_type,
                                   keep_expired));
  std::vector<OfferDetail> out;
  out.reserve(offers.size());
  for (auto& offer : offers) out.push_back(TRY(with_lists(conn, std::move(offer))));
  return out;
}

Result<OfferDetail> get_offer(db::Connection& conn, const Services&, const Actor&, std::string_view offer_id) {
  return load_offer_detail(conn, offer_id);
}

Result<OfferDetail> create_offer(db::Connection& conn, const Services& services, const Actor&,
                                 const CreateOfferInput& input) {
  TRY(check_new_offer(input));
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  auto written = write_offer(conn, input, format_local_rfc3339(services.now()));
  if (!written) return written;  // the transaction rolls back as it goes
  if (auto done = tx->commit(); !done) return err("Failed to commit: " + done.error().text());
  return written;
}

Result<OfferDetail> update_offer(db::Connection& conn, const Services& services, const Actor&,
                                 std::string_view offer_id, const UpdateOfferInput& in) {
  auto exists = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM offers WHERE id = ?1", offer_id);
  if (!exists || *exists == 0) return err("Offer not found");
  TRY(check_lengths(in.name, in.description));
  if (any_given(in)) {
    auto updated = conn.execute(kUpdateOffer, in.name, in.description, flag(in.is_active), in.priority,
                                in.valid_from, in.valid_until, json_text(in.applicable_days),
                                json_text(in.applicable_hours), json_text(in.applicable_order_types),
                                in.min_order_amount, in.max_discount_amount, flag(in.new_customers_only),
                                in.usage_limit, in.per_customer_limit, flag(in.auto_apply),
                                format_local_rfc3339(services.now()), offer_id);
    if (!updated) return err("Failed to update offer: " + updated.error().text());
  }
  return load_offer_detail(conn, offer_id);
}

Status delete_offer(db::Connection& conn, const Services&, const Actor&, std::string_view offer_id) {
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  static constexpr std::pair<const char*, const char*> kSteps[] = {
      {"DELETE FROM offer_rules WHERE offer_id = ?1", "Failed to delete rules: "},
      {"DELETE FROM offer_rewards WHERE offer_id = ?1", "Failed to delete rewards: "},
      {"DELETE FROM offer_usages WHERE offer_id = ?1", "Failed to delete usages: "},
      {"DELETE FROM order_offers WHERE offer_id = ?1", "Failed to delete order offers: "},
  };
  for (const auto& [sql, text] : kSteps) {
    if (auto done = conn.execute(sql, offer_id); !done) return err(text + done.error().text());
  }
  auto removed = conn.execute("DELETE FROM offers WHERE id = ?1", offer_id);
  if (!removed) return err("Failed to delete offer: " + removed.error().text());
  if (*removed == 0) return err("Offer not found");
  if (auto done = tx->commit(); !done) return err("Failed to commit: " + done.error().text());
  return {};
}

Result<std::vector<ApplicableOffer>> get_applicable_offers(db::Connection& conn, const Services& services,
                                                           const Actor&, const models::OfferEvaluationContext& context,
                                                           const std::vector<commands::CartItemForEvaluation>& items) {
  // One read transaction holds one shared lock of the file for the hundreds of
  // small reads instead of taking and dropping it for each.
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  return get_applicable_offers_for_cart(conn, evaluation_moment(services.now()), context, items);
}

}  // namespace tavolyn::offers
