#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "db/terminal.hpp"
#include "records/money.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::cancellations {
namespace {

bool applies(std::string_view order_type, bool dine_in, bool takeaway, bool delivery) {
  if (order_type == "dine_in") return dine_in;
  if (order_type == "takeaway") return takeaway;
  if (order_type == "delivery") return delivery;
  return false;
}

orders::Charge charge_of(std::string_view charge_type) {
  return charge_type == "service" ? orders::Charge::Service : orders::Charge::Packaging;
}

// `known` turns false when the charge settings could not be read: the
// default then counts as 0, and an override needs the manager PIN, since
// nobody can tell whether it lowers the charge.
Result<double> default_charge(db::Connection& conn, std::string_view order_id, std::string_view charge_type,
                              bool& known) {
  auto head = read_order_charge_base(conn, order_id);
  if (!head) return err("Order not found: " + head.error().text());
  known = true;
  if (head->source != "pos") return 0.0;
  auto read = read_order_charge_settings(conn, order_id);
  known = read.ok();
  // Unreadable settings: a percent charge of 0 and the fixed fallback flags.
  models::OrderChargeSettings c =
      read ? std::move(read).value() : models::OrderChargeSettings{"percent", 0, 0, true, false, false, 0, false, true, true};
  if (charge_type == "packaging") {
    return applies(head->order_type, c.apply_pkg_dine_in, c.apply_pkg_takeaway, c.apply_pkg_delivery)
               ? c.packaging_charge
               : 0.0;
  }
  if (charge_type == "service") {
    if (!applies(head->order_type, c.apply_sc_dine_in, c.apply_sc_takeaway, c.apply_sc_delivery)) return 0.0;
    return c.service_charge_type == "fixed" ? c.service_charge_amount
                                            : round2(head->subtotal * c.service_charge_percent / 100.0);
  }
  return err("Invalid charge_type: " + std::string(charge_type));
}

Result<models::Order> read_back(db::Connection& conn, const Services& services, std::string_view order_id) {
  auto order = TRY(orders::fetch_order(conn, order_id));
  sync::broadcast_order_updated(services.sync(), order_id, {"charges"}, std::nullopt, std::nullopt, std::nullopt);
  return order;
}

}  // namespace

Status check_charge_type(std::string_view charge_type) {
  if (charge_type == "service" || charge_type == "packaging") return {};
  return err("charge_type must be 'service' or 'packaging'");
}

Result<double> compute_default_order_charges(db::Connection& conn, std::string_view order_id,
                                             std::string_view charge_type) {
  bool known = true;
  return default_charge(conn, order_id, charge_type, known);
}

namespace {

struct OverrideCheck {
  double default_amount = 0;
  bool needs_pin = false;
};

// The checks of an override, made before the PIN and again after it.
Result<OverrideCheck> check_override(db::Connection& conn, std::string_view order_id,
                                     const commands::OverrideChargeInput& in) {
  TRY(check_charge_type(in.charge_type));
  if (in.override_amount < 0) return err("override_amount cannot be negative");
  TRY(commands::money_input(in.override_amount, "Override amount"));
  auto head = read_order_status_and_source(conn, order_id);
  if (!head) return err("Order not found: " + head.error().text());
  if (head->source != "pos") return err("Charge overrides are not allowed for aggregator orders");
  if (head->status == "paid" || head->status == "cancelled" || head->status == "completed") {
    return err("Cannot override charges on " + head->status + " order");
  }
  bool known = true;
  OverrideCheck c;
  c.default_amount = TRY(default_charge(conn, order_id, in.charge_type, known));
  c.needs_pin = !known || c.default_amount > in.override_amount;
  return c;
}

constexpr const char* kPinRequired = "Manager PIN required to reduce charge below default";

}  // namespace

Result<ChargeOverride> prepare_charge_override(db::Connection& conn, const Services& services, const Actor&,
                                               std::string_view order_id, const commands::OverrideChargeInput& in) {
  auto check = TRY(check_override(conn, order_id, in));
  ChargeOverride o;
  o.order_id = order_id;
  o.input = in;
  o.input.override_amount = TRY(commands::money_input(in.override_amount, "Override amount"));
  o.default_amount = check.default_amount;
  if (check.needs_pin) {
    if (!in.manager_pin) return err(kPinRequired);
    o.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, *in.manager_pin, auth::kManagerPinNotConfigured));
  }
  return o;
}

Result<models::Order> finish_charge_override(db::Connection& conn, const Services& services, const Actor& actor,
                                             ChargeOverride&& o) {
  if (o.pin_check) TRY(o.pin_check->outcome());
  // The order may have been paid or its lines changed while the PIN was checked.
  auto check = TRY(check_override(conn, o.order_id, o.input));
  if (check.needs_pin && !o.pin_check) return err(kPinRequired);
  o.default_amount = check.default_amount;
  const auto& in = o.input;
  auto terminal = db::read_terminal_id(conn);
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  if (auto r = orders::set_charge_override(conn, o.order_id, charge_of(in.charge_type), in.override_amount, in.reason);
      !r) {
    return err(r.error().text());
  }
  TRY(orders::recalculate_order_totals(conn, o.order_id, services.now()));
  TRY(ensure_bill_covers_payments(conn, o.order_id, "Cannot lower this charge after payment has been received"));
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "charge_override_" + in.charge_type,
                                            .entity_type = "order",
                                            .entity_id = o.order_id,
                                            .details = audit::Details(audit::Details::Style::Compact)
                                                           .text("charge_type", in.charge_type)
                                                           .number_text("override_amount",
                                                                        shortest_decimal(in.override_amount))
                                                           .number_text("default_amount",
                                                                        shortest_decimal(o.default_amount))
                                                           .text("reason", in.reason.value_or(""))
                                                           .str(),
                                            .terminal_id = terminal});
  if (!audited) return err("Audit log failed: " + audited.error());
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return read_back(conn, services, o.order_id);
}

Result<models::Order> reset_order_charge(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view order_id, std::string_view charge_type) {
  TRY(check_charge_type(charge_type));
  auto status = read_order_status(conn, order_id);
  if (!status) return err("Order not found: " + status.error().text());
  if (*status == "paid" || *status == "cancelled" || *status == "completed") {
    return err("Cannot reset charges on " + *status + " order");
  }
  auto terminal = db::read_terminal_id(conn);
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  if (auto r = orders::set_charge_override(conn, order_id, charge_of(charge_type), std::nullopt, std::nullopt); !r) {
    return err(r.error().text());
  }
  TRY(orders::recalculate_order_totals(conn, order_id, services.now()));
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "charge_reset_" + std::string(charge_type),
                                            .entity_type = "order",
                                            .entity_id = std::string(order_id),
                                            .terminal_id = terminal});
  if (!audited) return err("Audit log failed: " + audited.error());
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return read_back(conn, services, order_id);
}

}  // namespace tavolyn::cancellations
