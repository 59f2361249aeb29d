/*
 * Defines the data shapes that offers take on their way through the program: stored rows, a row
 * joined with its child lists, an evaluation result, and command inputs. Structs that are read or
 * written whole are paired with a json_record overload that ties JSON keys to members; for table
 * rows it also ties the same members to column names. Inputs carry no column names, so their
 * values have to be moved into the row structs before they are stored. Two lists are written once
 * and shared: the columns of Offer, used by Offer and OfferDetail, and the settings fields, used
 * by the create and update inputs. OfferSettingsInput has no record of its own, so a member added
 * there reaches JSON only through the records of the two structs derived from it.
 */
#pragma once
// Offers: the rows of `offers`, `offer_rules` and `offer_rewards`, an offer
// that a cart qualifies for, and the inputs of the offer commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// One row of `offers`. The three applicability columns hold JSON texts and
// are carried as strings, never expanded.
struct Offer {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string offer_type;  // "bogo", "happy_hour", "combo", "volume", "first_time" or "category"
  bool is_active = true;
  std::int32_t priority = 0;  // higher first
  std::string valid_from;
  std::optional<std::string> valid_until;  // absent: open-ended
  // Text here, but OfferSettingsInput holds the days and order types as lists and the hours as an
  // ApplicableHours, so these three cannot be assigned straight from the input; a conversion to
  // JSON text has to come between.
  std::optional<std::string> applicable_days;
  std::optional<std::string> applicable_hours;
  std::optional<std::string> applicable_order_types;
  double min_order_amount = 0;
  std::optional<double> max_discount_amount;  // absent: no cap
  bool new_customers_only = false;
  // Zero means the opposite in Coupon::usage_limit, where it refuses every use. A limit check
  // shared by coupons and offers has to treat 0 separately for each.
  std::optional<std::int32_t> usage_limit;  // absent or 0: unlimited
  std::int32_t usage_count = 0;
  std::int32_t per_customer_limit = 0;  // 0: unlimited
  bool auto_apply = true;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string updated_at;
};

// One row of `offer_rules` with the names of its item and category, which a
// query joins as `item_name` and `category_name`.
struct OfferRule {
  std::string id;
  std::string offer_id;
  std::string rule_type;  // "buy_item", "buy_category", "buy_quantity" or "spend_amount"
  std::optional<std::string> item_id;
  std::optional<std::string> item_name;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  // A plain number here but optional in CreateOfferRuleInput, so building a row from an input must
  // choose a value when none was given. min_amount is optional on both sides and can stay absent.
  std::int32_t min_quantity = 0;
  std::optional<double> min_amount;
  std::int32_t rule_order = 0;
  std::string created_at;
};

// std::type_identity is an empty tag that selects the overload by type without constructing a
// rule. Because the tag names a type of this namespace, argument-dependent lookup can find the
// function here; moved to an unrelated namespace, it would no longer be found that way.
template <class = void>
constexpr auto json_record(std::type_identity<OfferRule>) {
  using namespace json;
  using T = OfferRule;
  return record<T>("OfferRule",
      field("id", &T::id).column("id"),
      field("offerId", &T::offer_id).column("offer_id"),
      field("ruleType", &T::rule_type).column("rule_type"),
      field("itemId", &T::item_id).column("item_id"),
      field("itemName", &T::item_name).column("item_name"),
      field("categoryId", &T::category_id).column("category_id"),
      field("categoryName", &T::category_name).column("category_name"),
      field("minQuantity", &T::min_quantity).column("min_quantity"),
      field("minAmount", &T::min_amount).column("min_amount"),
      field("ruleOrder", &T::rule_order).column("rule_order"),
      field("createdAt", &T::created_at).column("created_at"));
}

// One row of `offer_rewards` with the names of its item and category, joined
// as for rules.
struct OfferReward {
  std::string id;
  std::string offer_id;
  std::string reward_type;  // "free_item", "discount_item", "discount_order" or "discount_category"
  std::optional<std::string> item_id;
  std::optional<std::string> item_name;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  // Coupon::discount_type knows only "percentage", so "percent" is a percentage here and an amount
  // there. With a discount_value of 10 on 200, that is the difference between 20 and 10 off.
  std::optional<std::string> discount_type;  // "percent"/"percentage": a percentage; anything else an amount
  std::optional<double> discount_value;
  std::int32_t quantity = 1;
  std::string apply_to;  // "cheapest", "most_expensive"/"expensive" or "all"
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<OfferReward>) {
  using namespace json;
  using T = OfferReward;
  return record<T>("OfferReward",
      field("id", &T::id).column("id"),
      field("offerId", &T::offer_id).column("offer_id"),
      field("rewardType", &T::reward_type).column("reward_type"),
      field("itemId", &T::item_id).column("item_id"),
      field("itemName", &T::item_name).column("item_name"),
      field("categoryId", &T::category_id).column("category_id"),
      field("categoryName", &T::category_name).column("category_name"),
      field("discountType", &T::discount_type).column("discount_type"),
      field("discountValue", &T::discount_value).column("discount_value"),
      field("quantity", &T::quantity).column("quantity"),
      field("applyTo", &T::apply_to).column("apply_to"),
      field("createdAt", &T::created_at).column("created_at"));
}

// An offer with its rules (by `ruleOrder`) and rewards; empty lists, never
// null, when it has none.
struct OfferDetail : Offer {
  // The vector does not sort itself: whoever fills it must add the rules in ruleOrder, and keep
  // that order when inserting one later.
  std::vector<OfferRule> rules;
  std::vector<OfferReward> rewards;
};

namespace detail {
// T is the type the record describes, while the member pointers are those of Offer. A pointer to a
// base member also works on a derived object, so one column list serves both Offer and
// OfferDetail, and a column added here appears in both. The extra fields in Lists follow the
// columns; with none given, the pack expands to nothing.
template <class T, class... Lists>
constexpr auto offer_record(std::string_view name, Lists... lists) {
  using namespace json;
  using O = Offer;
  return record<T>(name,
      field("id", &O::id).column("id"),
      field("name", &O::name).column("name"),
      field("description", &O::description).column("description"),
      field("offerType", &O::offer_type).column("offer_type"),
      field("isActive", &O::is_active).column("is_active"),
      field("priority", &O::priority).column("priority"),
      field("validFrom", &O::valid_from).column("valid_from"),
      field("validUntil", &O::valid_until).column("valid_until"),
      field("applicableDays", &O::applicable_days).column("applicable_days"),
      field("applicableHours", &O::applicable_hours).column("applicable_hours"),
      field("applicableOrderTypes", &O::applicable_order_types).column("applicable_order_types"),
      field("minOrderAmount", &O::min_order_amount).column("min_order_amount"),
      field("maxDiscountAmount", &O::max_discount_amount).column("max_discount_amount"),
      field("newCustomersOnly", &O::new_customers_only).column("new_customers_only"),
      field("usageLimit", &O::usage_limit).column("usage_limit"),
      field("usageCount", &O::usage_count).column("usage_count"),
      field("perCustomerLimit", &O::per_customer_limit).column("per_customer_limit"),
      field("autoApply", &O::auto_apply).column("auto_apply"),
      field("createdBy", &O::created_by).column("created_by"),
      field("terminalId", &O::terminal_id).column("terminal_id"),
      field("createdAt", &O::created_at).column("created_at"),
      field("updatedAt", &O::updated_at).column("updated_at"),
      lists...);
}
}  // namespace detail

// Passes no extra fields, so this record is just the 22 columns.
template <class = void>
constexpr auto json_record(std::type_identity<Offer>) { return detail::offer_record<Offer>("Offer"); }

// Needed although OfferDetail derives from Offer: type_identity<OfferDetail> does not convert to
// type_identity<Offer>, so the overload above cannot stand in for it.
template <class = void>
constexpr auto json_record(std::type_identity<OfferDetail>) {
  // The two lists bring the record to 24 fields, at the same level as the offer's own keys rather
  // than around a nested offer. They have no column because their rows come from other tables.
  return detail::offer_record<OfferDetail>("OfferDetail", json::field("rules", &OfferDetail::rules),
                                           json::field("rewards", &OfferDetail::rewards));
}

// An offer that the evaluated cart qualifies for.
struct ApplicableOffer {
  // Held as a member, not a base, so in JSON the offer's keys sit under "offer", unlike the flat
  // OfferDetail.
  Offer offer;
  double calculated_discount = 0;
  std::vector<std::string> affected_items;  // cart item ids
  std::string reason;
  // Offer has a flag of the same name, so the JSON shows autoApply twice, here and inside "offer".
  // Nothing in the struct links them, and the defaults differ (false here, true there), so this
  // one has to be set explicitly.
  bool auto_apply = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<ApplicableOffer>) {
  using namespace json;
  using T = ApplicableOffer;
  return record<T>("ApplicableOffer",
      field("offer", &T::offer),
      field("calculatedDiscount", &T::calculated_discount),
      field("affectedItems", &T::affected_items),
      field("reason", &T::reason),
      field("autoApply", &T::auto_apply));
}

// ---- inputs ----

// A time window, both ends "%H:%M"; not validated when read.
struct ApplicableHours {
  // Any text can arrive here, such as "25:00", or a window like "22:00" to "02:00" whose end sorts
  // before its start. Code that compares the times must deal with both.
  std::string start;
  std::string end;
};

template <class = void>
constexpr auto json_record(std::type_identity<ApplicableHours>) {
  using namespace json;
  return record<ApplicableHours>("ApplicableHours", field("start", &ApplicableHours::start),
                                 field("end", &ApplicableHours::end));
}

// Carries no id, offer id or creation time; these have to be supplied when the input becomes an
// OfferRule.
struct CreateOfferRuleInput {
  std::string rule_type;
  std::optional<std::string> item_id;
  std::optional<std::string> category_id;
  std::optional<std::int32_t> min_quantity;
  std::optional<double> min_amount;
  // Given and absent orders can be mixed in one list, and a given number may equal another rule's
  // place; this type does not rule out such ties.
  std::optional<std::int32_t> rule_order;  // absent: the rule's place in the list
};

template <class = void>
constexpr auto json_record(std::type_identity<CreateOfferRuleInput>) {
  using namespace json;
  using T = CreateOfferRuleInput;
  return record<T>("CreateOfferRuleInput",
      field("ruleType", &T::rule_type),
      field("itemId", &T::item_id),
      field("categoryId", &T::category_id),
      field("minQuantity", &T::min_quantity),
      field("minAmount", &T::min_amount),
      field("ruleOrder", &T::rule_order));
}

// quantity and apply_to are optional here but plain in OfferReward, so absent ones must be given a
// value before the row is written.
struct CreateOfferRewardInput {
  std::string reward_type;
  std::optional<std::string> item_id;
  std::optional<std::string> category_id;
  std::optional<std::string> discount_type;
  std::optional<double> discount_value;
  std::optional<std::int32_t> quantity;
  std::optional<std::string> apply_to;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreateOfferRewardInput>) {
  using namespace json;
  using T = CreateOfferRewardInput;
  return record<T>("CreateOfferRewardInput",
      field("rewardType", &T::reward_type),
      field("itemId", &T::item_id),
      field("categoryId", &T::category_id),
      field("discountType", &T::discount_type),
      field("discountValue", &T::discount_value),
      field("quantity", &T::quantity),
      field("applyTo", &T::apply_to));
}

// The fields that creating and updating an offer share; an update cannot
// change the type, the rules or the rewards, and such keys in it are skipped.
struct OfferSettingsInput {
  // Every setting is optional, so a value that was given, even 0 or false, can be told from none.
  // An optional has just one empty state, though: a missing key and a null would look the same
  // once read.
  std::optional<std::string> description;
  std::optional<std::int32_t> priority;
  std::optional<std::string> valid_until;
  std::optional<std::vector<std::string>> applicable_days;
  std::optional<ApplicableHours> applicable_hours;
  std::optional<std::vector<std::string>> applicable_order_types;
  std::optional<double> min_order_amount;
  std::optional<double> max_discount_amount;
  std::optional<bool> new_customers_only;
  // 0 is a given value, not an absent one, and by Offer::usage_limit it means unlimited, so it can
  // state "no limit" outright.
  std::optional<std::int32_t> usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::optional<bool> auto_apply;
};

// The members added here are not optional, unlike the inherited settings; the two lists can still
// be empty. There is no isActive key, which belongs to updates alone.
struct CreateOfferInput : OfferSettingsInput {
  std::string name;
  std::string offer_type;
  std::string valid_from;
  std::vector<CreateOfferRuleInput> rules;
  std::vector<CreateOfferRewardInput> rewards;
};

// Does not say which offer to change: the id has to reach the command separately.
struct UpdateOfferInput : OfferSettingsInput {
  std::optional<std::string> name;
  std::optional<std::string> valid_from;
  std::optional<bool> is_active;
};

namespace detail::offer_input_fields {
using S = OfferSettingsInput;
using namespace json;
// These constants point at members of the base struct, so both input records can list them. A new
// setting needs its member, its constant here and an entry in both records; left out of one, it
// has no key in that command.
inline constexpr auto description = field("description", &S::description);
inline constexpr auto priority = field("priority", &S::priority);
inline constexpr auto valid_until = field("validUntil", &S::valid_until);
inline constexpr auto applicable_days = field("applicableDays", &S::applicable_days);
inline constexpr auto applicable_hours = field("applicableHours", &S::applicable_hours);
inline constexpr auto applicable_order_types = field("applicableOrderTypes", &S::applicable_order_types);
inline constexpr auto min_order_amount = field("minOrderAmount", &S::min_order_amount);
inline constexpr auto max_discount_amount = field("maxDiscountAmount", &S::max_discount_amount);
inline constexpr auto new_customers_only = field("newCustomersOnly", &S::new_customers_only);
inline constexpr auto usage_limit = field("usageLimit", &S::usage_limit);
inline constexpr auto per_customer_limit = field("perCustomerLimit", &S::per_customer_limit);
inline constexpr auto auto_apply = field("autoApply", &S::auto_apply);
}  // namespace detail::offer_input_fields

template <class = void>
constexpr auto json_record(std::type_identity<CreateOfferInput>) {
  using namespace detail::offer_input_fields;
  using C = CreateOfferInput;
  // Mixes the 12 shared settings with the five fields of its own, 17 in all. The sequence is the
  // record's own and differs from the struct's, where the inherited members come first.
  return json::record<C>("CreateOfferInput", json::field("name", &C::name), description,
      json::field("offerType", &C::offer_type), priority, json::field("validFrom", &C::valid_from), valid_until,
      applicable_days, applicable_hours, applicable_order_types, min_order_amount, max_discount_amount,
      new_customers_only, usage_limit, per_customer_limit, auto_apply, json::field("rules", &C::rules),
      json::field("rewards", &C::rewards));
}

template <class = void>
constexpr auto json_record(std::type_identity<UpdateOfferInput>) {
  using namespace detail::offer_input_fields;
  using U = UpdateOfferInput;
  // The same 12 settings with three fields of its own, 15 in all.
  return json::record<U>("UpdateOfferInput", json::field("name", &U::name), description, priority,
      json::field("validFrom", &U::valid_from), valid_until, applicable_days, applicable_hours,
      applicable_order_types, min_order_amount, max_discount_amount, new_customers_only, usage_limit,
      per_customer_limit, auto_apply, json::field("isActive", &U::is_active));
}

// The argument `context` of `get_applicable_offers`. The two optional flags
// may also be missing from the end of the array form; no value for
// `hasItemDiscount` counts as false.
struct OfferEvaluationContext {
  std::string order_type;
  double subtotal = 0;
  std::optional<std::string> customer_phone;
  // Has three states: absent is not the same as false, so code reading it must decide what an
  // unstated answer means.
  std::optional<bool> is_new_customer;
  bool has_manual_discount = false;
  bool has_coupon = false;
  // Testing the optional itself only tells whether a value is present, and is true even when it
  // holds false. Reading it with value_or(false) follows the rule above.
  std::optional<bool> has_item_discount;
};

template <class = void>
constexpr auto json_record(std::type_identity<OfferEvaluationContext>) {
  using namespace json;
  using T = OfferEvaluationContext;
  // Only the two optional flags are marked defaults_to_empty; customerPhone is optional as well
  // but does not carry the mark. Since the context also has an array form, reordering these fields
  // or inserting one in the middle could change which value lands in which member.
  return record<T>("OfferEvaluationContext",
      field("orderType", &T::order_type),
      field("subtotal", &T::subtotal),
      field("customerPhone", &T::customer_phone),
      field("isNewCustomer", &T::is_new_customer).defaults_to_empty(),
      field("hasManualDiscount", &T::has_manual_discount),
      field("hasCoupon", &T::has_coupon),
      field("hasItemDiscount", &T::has_item_discount).defaults_to_empty());
}

}  // namespace tavolyn::models
