/*
 * Works out which offers a cart qualifies for and how much each would save. The candidates of the
 * day are read from the database, then each passes through the restrictions, its rules and its
 * rewards, and drops out at the first step it fails. The survivors get a label and are sorted by
 * saving. The moment is passed in, so one date, time and weekday hold for the whole run. Nothing
 * is written: usage is only counted here.
 */
#include "commands/offers/evaluation.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "commands/offers/order_offer.hpp"
#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::offers {
namespace {

// Today's candidates, highest priority first; the dates are stored as
// "%Y-%m-%d" text and compared as such, both ends included.
constexpr const char* kCandidates =
    "SELECT " TAVOLYN_OFFER_COLUMNS " FROM offers "
    "WHERE is_active = 1 AND valid_from <= ?1 AND (valid_until IS NULL OR valid_until >= ?1) "
    "ORDER BY priority DESC";
constexpr const char* kUsesByPhone = "SELECT COUNT(*) FROM offer_usages WHERE offer_id = ?1 AND customer_phone = ?2";
constexpr const char* kCompletedOrdersByPhone =
    "SELECT COUNT(*) FROM orders WHERE customer_phone = ?1 AND status = 'completed'";

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives none both for an absent column and for text that is not a JSON list of strings, so callers
// treat an unreadable list as no restriction.
std::optional<std::vector<std::string>> text_list(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  auto list = json::from_json<std::vector<std::string>>(*stored);
  if (!list) return std::nullopt;
  return std::move(list).value();
}

bool on_day(const Offer& offer, const EvaluationMoment& at) {
  auto days = text_list(offer.applicable_days);
  if (!days || days->empty()) return true;
  return std::any_of(days->begin(), days->end(), [&](const std::string& d) { return lower(d) == at.weekday; });
}

// Hours that are absent, unreadable or lack a text start or end do not restrict the offer.
bool in_hours(const Offer& offer, const EvaluationMoment& at) {
  if (!offer.applicable_hours) return true;
  auto hours = json::from_json<json::Value>(*offer.applicable_hours);
  if (!hours || !hours->is_object()) return true;
  const json::Value* start = hours->find("start");
  const json::Value* end = hours->find("end");
  if (start == nullptr || end == nullptr || !start->is_string() || !end->is_string()) return true;
  // Both sides are compared as text, which follows the clock as long as the stored times are
  // zero-padded "HH:MM" like at.time. Both ends count: with 12:00 to 15:00, 14:30 and 15:00 pass
  // and 15:01 does not.
  return !(at.time < start->as_string()) && !(at.time > end->as_string());
}

// The match is exact, including case. An empty list matches no order type, whereas an empty day
// list matches every day.
bool for_order_type(const Offer& offer, const std::string& order_type) {
  auto types = text_list(offer.applicable_order_types);
  if (!types) return true;
  return std::find(types->begin(), types->end(), order_type) != types->end();
}

// The caller must have checked that type and value are present. 10 percent of a base of 250 gives
// 25; any other type is a fixed amount that never exceeds the base, so 50 off a base of 30 gives
// 30.
double worth(const OfferReward& reward, double base) {
  double value = *reward.discount_value;
  if (*reward.discount_type == "percent" || *reward.discount_type == "percentage") return value / 100.0 * base;
  return std::min(base, value);
}

// The pointer leads into the caller's vector and is valid only while that stays unchanged. An item
// spread over several lines is judged by its first line alone.
const CartItemForEvaluation* first_line_of(const std::vector<CartItemForEvaluation>& items, const std::string& item) {
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& line) { return line.item_id == item; });
  return it == items.end() ? nullptr : &*it;
}

// The reward covers at most its own quantity: 3 units in the cart at 120 with a reward quantity of
// 1 give 120.
double units_of(const CartItemForEvaluation& line, const OfferReward& reward) {
  return static_cast<double>(std::min(line.quantity, reward.quantity)) * line.unit_price;
}

// Gives the amount a category discount is worked out on; 0 when the cart holds nothing of the
// category. The caller must have checked that category_id is present.
double category_base(const OfferReward& reward, const std::vector<CartItemForEvaluation>& items) {
  std::vector<const CartItemForEvaluation*> lines;
  for (const auto& line : items) {
    if (line.category_id == *reward.category_id) lines.push_back(&line);
  }
  if (lines.empty()) return 0;
  if (reward.apply_to == "cheapest") {
    const auto* pick = lines.front();
    for (const auto* line : lines) {
      if (line->unit_price < pick->unit_price) pick = line;
    }
    return units_of(*pick, reward);
  }
  if (reward.apply_to == "expensive" || reward.apply_to == "most_expensive") {
    const auto* pick = lines.front();
    for (const auto* line : lines) {
      // With equal prices the last line wins here, while the cheapest pick keeps the first. It
      // matters because the line's quantity counts too: for two lines at 80 with 1 and 3 units and
      // a reward quantity of 2, this gives 160 and the cheapest pick gives 80.
      if (line->unit_price >= pick->unit_price) pick = line;
    }
    return units_of(*pick, reward);
  }
  // Any other apply_to takes the whole category at its line totals, and the reward's quantity
  // plays no part.
  double sum = 0;
  for (const auto* line : lines) sum += line->total_price;
  return sum;
}

// A reward of an unknown type, or one that lacks a field it needs, is worth 0 and does not fail
// the offer, so its other rewards still count.
double reward_value(const OfferReward& r, const std::vector<CartItemForEvaluation>& items, double subtotal) {
  bool priced = r.discount_type && r.discount_value;
  if (r.reward_type == "free_item") {
    if (!r.item_id) return 0;
    const auto* line = first_line_of(items, *r.item_id);
    return line ? units_of(*line, r) : 0;
  }
  if (r.reward_type == "discount_item") {
    if (!r.item_id || !priced) return 0;
    const auto* line = first_line_of(items, *r.item_id);
    return line ? worth(r, units_of(*line, r)) : 0;
  }
  if (r.reward_type == "discount_order") return priced ? worth(r, subtotal) : 0;
  if (r.reward_type == "discount_category") {
    if (!r.category_id || !priced) return 0;
    double base = category_base(r, items);
    return base == 0 ? 0 : worth(r, base);
  }
  return 0;
}

// The tests that need no further query, then the two counts; true when the
// offer may still apply.
bool passes_restrictions(db::Connection& conn, const Offer& offer, const EvaluationMoment& at,
                         const OfferEvaluationContext& context) {
  // These flags belong to the cart and not to the offer, so any one of them rules out every
  // candidate.
  if (context.has_manual_discount || context.has_coupon || context.has_item_discount.value_or(false)) return false;
  if (!on_day(offer, at) || !in_hours(offer, at) || !for_order_type(offer, context.order_type)) return false;
  if (offer.min_order_amount > context.subtotal) return false;
  if (offer.usage_limit && offer.usage_count >= *offer.usage_limit) return false;
  // A cart without a phone number gives no answer, which is read as "not new", so such an offer
  // needs a known customer.
  if (offer.new_customers_only && !is_first_time_customer(conn, context.customer_phone).value_or(false)) return false;
  // A limit of 0 or less means no limit, and without a phone number there is nothing to count by,
  // so the test is skipped. A failed count is taken as 0 uses.
  if (offer.per_customer_limit > 0 && context.customer_phone) {
    auto used = conn.query_one<std::int64_t>(kUsesByPhone, offer.id, *context.customer_phone).value_or(0);
    if (used >= offer.per_customer_limit) return false;
  }
  return true;
}

}  // namespace

double round_money(double amount) { return std::round(amount * 100.0) / 100.0; }

double compute_offer_discount(const std::vector<OfferReward>& rewards, const std::vector<CartItemForEvaluation>& items,
                              double subtotal, std::optional<double> max_discount_amount) {
  double sum = 0;
  for (const auto& reward : rewards) sum += reward_value(reward, items, subtotal);
  // The cap applies to the sum of all rewards: 60 and 70 under a cap of 100 give 100. NaN needs
  // its own test because every comparison with it is false.
  if (max_discount_amount && (sum > *max_discount_amount || std::isnan(sum))) sum = *max_discount_amount;
  return round_money(sum);
}

// None when there is no phone number to ask about. A failed count answers true, the same as no
// completed order.
std::optional<bool> is_first_time_customer(db::Connection& conn, const std::optional<std::string>& phone) {
  if (!phone) return std::nullopt;
  auto completed = conn.query_one<std::int64_t>(kCompletedOrdersByPhone, *phone);
  return !completed.ok() || *completed == 0;
}

std::string offer_label(const Offer& offer, double discount) {
  char amount[64];
  std::snprintf(amount, sizeof amount, "%.2f", discount);
  const std::string& type = offer.offer_type;
  if (type == "bogo") return std::string("Buy One Get One: Save ") + amount;
  if (type == "happy_hour") return "Happy Hour: " + offer.name + " - Save " + amount;
  if (type == "combo") return "Combo Deal: " + offer.name + " - Save " + amount;
  if (type == "volume") return std::string("Volume Discount: Save ") + amount;
  if (type == "first_time") return std::string("First-Time Customer: Save ") + amount;
  if (type == "category") return std::string("Category Discount: Save ") + amount;
  return offer.name + ": Save " + amount;
}

// Uses the machine's local time zone, so the day changes at local midnight. Seconds are dropped.
EvaluationMoment evaluation_moment(SystemTime now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  char date[16], time[8], weekday[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M", &local);
  // The names are fixed in lower case to match on_day, which lowers the stored day before
  // comparing; strftime would give names that depend on the locale. tm_wday counts from 0 for
  // Sunday, so the order matters.
  static constexpr const char* kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  std::snprintf(weekday, sizeof weekday, "%s", kDays[local.tm_wday % 7]);
  return {date, time, weekday};
}

Result<std::vector<ApplicableOffer>> get_applicable_offers_for_cart(db::Connection& conn, const EvaluationMoment& at,
                                                                    const OfferEvaluationContext& context,
                                                                    const std::vector<CartItemForEvaluation>& items) {
  auto offers = TRY(conn.query_map(kCandidates, models::RowReader<Offer>{}, at.date));
  std::vector<ApplicableOffer> out;
  for (auto& offer : offers) {
    // The restrictions come first because they are cheaper: an offer that fails them costs no
    // reading of rules and rewards. A failure in either of those reads ends the whole evaluation
    // with an error.
    if (!passes_restrictions(conn, offer, at, context)) continue;
    auto rules = TRY(load_offer_rules(conn, offer.id));
    auto rewards = TRY(load_offer_rewards(conn, offer.id));
    auto [met, affected] = offer_rules_satisfied(rules, items, context.subtotal);
    if (!met) continue;
    double discount = compute_offer_discount(rewards, items, context.subtotal, offer.max_discount_amount);
    // Written as a negation so that NaN is dropped along with zero and negative amounts. The
    // discount is already rounded, so a saving of 0.004 counts as 0 and drops out.
    if (!(discount > 0)) continue;
    std::string reason = offer_label(offer, discount);
    bool automatic = offer.auto_apply;
    // The offer is moved into the result, so the label, which may contain its name, has to be made
    // before this line.
    out.push_back(ApplicableOffer{std::move(offer), discount, std::move(affected), std::move(reason), automatic});
  }
  // The sort is stable, so equal savings keep the query's order by priority: 50 (priority 5), 80
  // (priority 1) and 50 (priority 3) come out as 80, 50 (priority 5), 50 (priority 3).
  std::stable_sort(out.begin(), out.end(), [](const ApplicableOffer& a, const ApplicableOffer& b) {
    return a.calculated_discount > b.calculated_discount;
  });
  return out;
}

}  // namespace tavolyn::offers
