#include <algorithm>
#include <array>

#include "commands/loyalty/loyalty.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/orders/orders.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::orders {
namespace {


constexpr std::array<std::string_view, 3> kOrderTypes = {"dine_in", "takeaway", "delivery"};
constexpr std::array<std::string_view, 2> kPaymentModes = {"prepaid", "cod"};
constexpr std::array<std::string_view, 4> kSources = {"pos", "zomato", "swiggy", "urbanpiper"};

template <std::size_t N>
Status one_of(const std::array<std::string_view, N>& allowed, std::string_view value, const char* what) {
  if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return {};
  return err(std::string(what) + std::string(value) + ". Must be one of: " +
             quoted_list(std::vector<std::string_view>(allowed.begin(), allowed.end())));
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\f\v";
  auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(space);
  return s.substr(first, last - first + 1);
}

void erase_all(std::string& s, std::string_view what) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// An Indian mobile number, with "+91", dashes and blanks allowed around it.
Status check_phone(std::string_view phone) {
  std::string digits(trim(phone));
  erase_all(digits, "+91");
  erase_all(digits, "-");
  erase_all(digits, " ");
  if (digits.empty()) return {};
  if (digits.size() != 10) return err("Phone number must be 10 digits");
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return err("Phone number must contain only digits");
  }
  if (digits[0] < '6') return err("Invalid phone number: must start with 6, 7, 8, or 9");
  return {};
}

// The covers of a dine-in order's table; nothing when it cannot be read.
std::optional<std::int32_t> table_covers(db::Connection& conn, const CreateOrderInput& in) {
  if (in.order_type != "dine_in" || !in.table_number) return std::nullopt;
  return orders::table_covers(conn, *in.table_number);
}

// The user's open shift while shifts are on; nothing when either read fails.
std::optional<std::string> open_shift(db::Connection& conn, const std::string& user_id) {
  auto shifts = models::read_settings<models::ShiftSettings>(conn);
  if (!shifts || shifts->shifts_enabled.value_or(0) == 0) return std::nullopt;
  auto shift = conn.query_one<std::string>("SELECT id FROM shifts WHERE user_id = ?1 AND status = 'open' LIMIT 1",
                                           user_id);
  if (!shift) return std::nullopt;
  return std::move(shift).value();
}

}  // namespace

bool is_valid_gstin(std::string_view s) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto letter = [&](char c) { return upper(c) || (c >= 'a' && c <= 'z'); };
  if (s.size() != 15) return false;
  for (std::size_t i : {0, 1, 7, 8, 9, 10}) {
    if (!digit(s[i])) return false;
  }
  for (std::size_t i = 2; i < 7; ++i) {
    if (!upper(s[i])) return false;
  }
  return upper(s[11]) && ((s[12] >= '1' && s[12] <= '9') || letter(s[12])) && s[13] == 'Z' &&
         (digit(s[14]) || letter(s[14]));
}

Result<std::optional<std::string>> stored_gstin(std::string_view text) {
  std::string_view trimmed = trim(text);
  if (trimmed.empty()) return std::optional<std::string>{};
  if (!is_valid_gstin(trimmed)) return err(kInvalidGstinText);
  return std::optional<std::string>(trimmed);
}

std::string quoted_list(const std::vector<std::string_view>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + std::string(values[i]) + "\"";
  }
  return out + "]";
}

Result<std::string> open_order(db::Connection& conn, const Services& services, const Actor& actor,
                               const CreateOrderInput& in) {
  TRY(one_of(kOrderTypes, in.order_type, "Invalid order type: "));
  if (in.customer_phone) TRY(check_phone(*in.customer_phone));
  // Stored as checked, as an edit stores it.
  std::optional<std::string> gstin;
  if (in.customer_gstin) gstin = TRY(stored_gstin(*in.customer_gstin));
  if (in.payment_mode) TRY(one_of(kPaymentModes, *in.payment_mode, "Invalid payment mode: "));
  std::string source = in.source.value_or("pos");
  TRY(one_of(kSources, source, "Invalid source: "));
  std::int32_t points = in.loyalty_points_to_redeem.value_or(0);
  if (points < 0 || points > kMaxLoyaltyPoints) {
    return err("Invalid loyalty points: must be between 0 and " + std::to_string(kMaxLoyaltyPoints));
  }
  if (points > 0 && !in.customer_id) return err("Cannot redeem loyalty points without a customer");

  if (points > 0) {
    auto loyalty = TRY(loyalty::load_loyalty_settings(conn));
    if (!loyalty.loyalty_enabled) return err("Loyalty program is not enabled");
  }
  std::string id = new_uuid_v4();
  std::string now = format_local_rfc3339(services.now());
  std::optional<std::int32_t> covers = table_covers(conn, in);

  // Judged in the transaction that opens the order: two doors opening one
  // table at the same instant meet here in turn.
  if (in.order_type == "dine_in" && in.table_number) {
    TRY(refuse_table_off_floor(conn, *in.table_number));
    TRY(refuse_second_order_at(conn, *in.table_number));
  }
  std::string number = TRY(next_order_number(conn, services.now()));
  std::optional<std::string> shift = open_shift(conn, actor.user_id);
  TRY(insert_order(conn, {.id = id,
                           .order_number = number,
                           .order_type = in.order_type,
                           .payment_mode = in.payment_mode,
                           .table_number = in.table_number,
                           .customer_id = in.customer_id,
                           .customer_name = in.customer_name,
                           .customer_phone = in.customer_phone,
                           .customer_gstin = gstin,
                           .reservation_id = in.reservation_id,
                           .loyalty_points_redeemed = points,
                           .covers = covers,
                           .source = source,
                           .shift_id = shift,
                           .service_charge_override = in.service_charge_override,
                           .packaging_charge_override = in.packaging_charge_override,
                           .business_date = db::current_business_date(conn, services.now()),
                           .invoice_date = models::invoice_date_at(services.now()),
                           .at = now}));
  // Who took the order: the staff reports count by it.
  TRY(set_order_fields(conn, id, {{"created_by", db::Value(actor.user_id)}}));
  if (points > 0) TRY(loyalty::redeem_loyalty_points(conn, *in.customer_id, id, points, std::nullopt));
  return id;
}

void announce_order_created(const Services& services, const Order& order) {
  sync::broadcast_order_created(services.sync(), order.id, order.order_number, order.order_type, order.status,
                                order.table_number, order.customer_name, std::nullopt, order.grand_total,
                                order.created_at);
}

Result<Order> create_order(db::Connection& conn, const Services& services, const Actor& actor,
                           const CreateOrderInput& in) {
  // The number is drawn inside the order's transaction, so that the order
  // costs one commit: its counter update holds the write lock until the
  // order is stored (no other writer can draw the same number meanwhile), and
  // an order that fails gives its number back instead of leaving a gap.
  // Immediate: the web server writes through a connection of its own, and a
  // deferred transaction that read before that write committed could only
  // fail ("database is locked") where this one waits its turn.
  auto tx = TRY(conn.immediate_transaction());
  std::string id = TRY(open_order(conn, services, actor, in));
  TRY(tx.commit());
  auto order = TRY(fetch_order(conn, id));
  announce_order_created(services, order);
  return order;
}

}  // namespace tavolyn::orders
