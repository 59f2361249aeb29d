#include "sync/messages/broadcast.hpp"
#include "sync/messages/relay_orders.hpp"

#include <utility>

#include "common/log.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::broadcast"); }

std::string text(std::string_view s) { return std::string(s); }

// True when a sync manager took the payload.
bool hand_over(SyncSender* sender, SyncPayload payload) {
  return sender != nullptr && sender->send_sync_message(std::move(payload));
}

}  // namespace

void broadcast_order_created(SyncSender* sender, std::string_view order_id, std::string_view order_number,
                             std::string_view order_type, std::string_view status,
                             std::optional<std::string> table_number, std::optional<std::string> customer_name,
                             std::optional<std::string> table_lock_id, double grand_total,
                             std::string_view created_at) {
  if (sender == nullptr) return;
  OrderCreatedEvent e{text(order_id),          text(order_number),       text(order_type),
                      text(status),            std::move(table_number),  std::move(customer_name),
                      std::move(table_lock_id), grand_total,             text(created_at)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast OrderCreated event for order {}", order_id);
}

void broadcast_order_updated(SyncSender* sender, std::string_view order_id, std::vector<std::string> changed_fields,
                             std::optional<std::string> status, std::optional<double> grand_total,
                             std::optional<std::string> table_number) {
  if (sender == nullptr) return;
  OrderUpdatedEvent e{text(order_id), std::move(changed_fields), std::move(status), grand_total,
                      std::move(table_number)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast OrderUpdated event for order {}", order_id);
}

void announce_removed_lines(SyncSender* sender, std::string_view order_id, std::vector<std::string> order_item_ids) {
  if (sender == nullptr || order_item_ids.empty()) return;
  OrderRecordsEvent e;
  e.order_id = text(order_id);
  e.removed_item_ids = std::move(order_item_ids);
  (void)hand_over(sender, std::move(e));
}

void announce_records(SyncSender* sender, std::vector<std::string> changed) {
  if (sender == nullptr || changed.empty()) return;
  (void)hand_over(sender, RecordsChangedEvent{std::move(changed), {}});
}

void announce_records_detached(SyncSender* sender, std::vector<std::string> changed) {
  if (sender == nullptr || changed.empty()) return;
  (void)sender->send_detached(RecordsChangedEvent{std::move(changed), {}});
}

void relay_order_rows(SyncSender* sender, const std::set<std::string>& order_ids) {
  if (sender == nullptr || order_ids.empty()) return;
  // A note of no deleted lines: the order's rows follow, nothing else goes.
  std::vector<SyncPayload> notes;
  for (const auto& id : order_ids) {
    OrderRecordsEvent e;
    e.order_id = id;
    notes.emplace_back(std::move(e));
  }
  if (sender->send_sync_messages(std::move(notes))) logger()->debug("Relaying {} orders' rows", order_ids.size());
}

void broadcast_order_status_changed(SyncSender* sender, std::string_view order_id, std::string_view old_status,
                                    std::string_view new_status, std::optional<std::string> reason) {
  if (sender == nullptr) return;
  OrderStatusChangedEvent e{text(order_id), text(old_status), text(new_status), std::move(reason)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast OrderStatusChanged event");
}

void broadcast_order_item_added(SyncSender* sender, std::string_view order_id, std::string_view item_id,
                                std::string_view item_name, std::int32_t quantity, double unit_price) {
  if (sender == nullptr) return;
  OrderItemAddedEvent e{text(order_id), text(item_id), text(item_name), quantity, unit_price};
  if (hand_over(sender, std::move(e))) {
    logger()->debug("Broadcast OrderItemAdded event for order {} (item: {})", order_id, item_name);
  }
}

void broadcast_kot_created(SyncSender* sender, models::Kot kot, std::string_view order_id,
                           std::optional<std::string> table_number) {
  if (sender == nullptr) return;
  KotCreatedEvent e{std::move(kot), text(order_id), std::move(table_number)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast KotCreated event");
}

void broadcast_kot_status_changed(SyncSender* sender, std::string_view kot_id, std::string_view order_id,
                                  std::string_view kot_number, std::string_view old_status,
                                  std::string_view new_status, std::string_view station,
                                  std::optional<std::string> captain_id, std::optional<std::string> stock_deducted_at,
                                  std::optional<std::string> table_number) {
  if (sender == nullptr) return;
  KotStatusChangedEvent e{text(kot_id),         text(order_id),
                          text(kot_number),     text(old_status),
                          text(new_status),     text(station),
                          std::move(captain_id), std::move(stock_deducted_at),
                          std::move(table_number)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast KotStatusChanged event");
}

void broadcast_kot_printed(SyncSender* sender, std::string_view kot_id, std::string_view order_id,
                           std::string_view printed_at) {
  if (sender == nullptr) return;
  KotPrintedEvent e{text(kot_id), text(order_id), text(printed_at)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast KotPrinted event for KOT {}", kot_id);
}

void broadcast_kot_priority_changed(SyncSender* sender, std::string_view kot_id, std::string_view order_id,
                                    std::string_view old_priority, std::string_view new_priority,
                                    std::string_view station) {
  if (sender == nullptr) return;
  KotPriorityChangedEvent e{text(kot_id), text(order_id), text(old_priority), text(new_priority), text(station)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast KotPriorityChanged event");
}

void broadcast_kot_item_status_changed(SyncSender* sender, std::string_view kot_id, std::string_view kot_item_id,
                                       std::string_view order_id, std::string_view old_status,
                                       std::string_view new_status, std::string_view station) {
  if (sender == nullptr) return;
  KotItemStatusChangedEvent e{text(kot_id),     text(kot_item_id), text(order_id),
                              text(old_status), text(new_status),  text(station)};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast KotItemStatusChanged event");
}

void broadcast_table_handed_over(SyncSender* sender, std::string_view table_id, std::string_view table_number,
                                 std::string_view from_user_id, std::string_view from_user_name,
                                 std::string_view to_user_id, std::string_view to_user_name) {
  if (sender == nullptr) return;
  TableHandedOverEvent e{text(table_id),   text(table_number), text(from_user_id),
                         text(from_user_name), text(to_user_id), text(to_user_name)};
  if (hand_over(sender, std::move(e))) {
    logger()->debug("Broadcast TableHandedOver: table {} from {} to {}", table_number, from_user_name, to_user_name);
  }
}

void broadcast_payment_created(SyncSender* sender, std::string_view payment_id, std::string_view order_id,
                               double amount, std::string_view payment_method, bool order_completed) {
  if (sender == nullptr) return;
  PaymentCreatedEvent e{text(payment_id), text(order_id), amount, text(payment_method), order_completed};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast PaymentCreated event for payment {}", payment_id);
}

void broadcast_payment_cancelled(SyncSender* sender, std::string_view payment_id, std::string_view order_id,
                                 std::optional<std::string> reason) {
  if (sender == nullptr) return;
  PaymentCancelledEvent e{text(payment_id), text(order_id), std::move(reason)};
  if (hand_over(sender, std::move(e))) {
    logger()->debug("Broadcast PaymentCancelled event for payment {}", payment_id);
  }
}

void broadcast_credit_charged(SyncSender* sender, std::string_view customer_id, std::string_view order_id,
                              double amount, double balance_after) {
  if (sender == nullptr) return;
  CreditChargedEvent e{text(customer_id), text(order_id), amount, balance_after};
  if (hand_over(sender, std::move(e))) logger()->debug("Broadcast CreditCharged for customer {}", customer_id);
}

void broadcast_credit_payment_recorded(SyncSender* sender, std::string_view customer_id, double amount,
                                       double balance_after) {
  if (sender == nullptr) return;
  CreditPaymentRecordedEvent e{text(customer_id), amount, balance_after};
  if (hand_over(sender, std::move(e))) {
    logger()->debug("Broadcast CreditPaymentRecorded for customer {}", customer_id);
  }
}

void broadcast_special_instructions_changed(SyncSender* sender, std::string_view change_type,
                                            std::optional<std::string> instruction_id) {
  if (sender == nullptr) return;
  SpecialInstructionsChangedEvent e{text(change_type), std::move(instruction_id),
                                    format_utc_time_offset(UtcTime::now())};
  if (hand_over(sender, std::move(e))) {
    logger()->debug("Broadcast SpecialInstructionsChanged event: {}", change_type);
  }
}

void broadcast_user_changed(SyncSender* sender, std::string_view user_id, std::string_view username,
                            std::string_view display_name, std::string_view role, std::string_view change_type,
                            bool is_active, std::string_view updated_at) {
  if (sender == nullptr) return;
  UserChangedEvent e{text(user_id),     text(username), text(display_name), text(role),
                     text(change_type), is_active,      text(updated_at)};
  // A user change never waits for its announcement.
  if (sender->send_detached(std::move(e))) {
    logger()->debug("Broadcast UserChanged event: {} ({}) for user {}", change_type, username, user_id);
  }
}

}  // namespace tavolyn::sync
