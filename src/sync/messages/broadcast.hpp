#pragma once
// The broadcast helpers: one per kind of local change that the other
// terminals must hear about. Each builds its event record from its arguments
// (given in the record's key order), hands it to `sender`, and once that has
// completed writes one debug line under "tavolyn_lib::sync::broadcast".
//
// A helper never fails its caller and reads nothing but its arguments (and
// the clock, for "changedAt" of special instructions). With a null `sender`,
// or a sender that runs no sync manager, nothing is sent, queued or logged.
// Command bodies call a helper after their change is stored, one send
// finished before the next begins; broadcast_user_changed hands its message
// to the sender's detached send, so the user commands never wait for it.
//
// Thread safety: as the sender's; the helpers keep no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/kots/kot.hpp"
#include "sync/messages/sender.hpp"

namespace tavolyn::sync {

void broadcast_order_created(SyncSender* sender, std::string_view order_id, std::string_view order_number,
                             std::string_view order_type, std::string_view status,
                             std::optional<std::string> table_number, std::optional<std::string> customer_name,
                             std::optional<std::string> table_lock_id, double grand_total,
                             std::string_view created_at);

void broadcast_order_updated(SyncSender* sender, std::string_view order_id, std::vector<std::string> changed_fields,
                             std::optional<std::string> status, std::optional<double> grand_total,
                             std::optional<std::string> table_number);

// The lines of `order_id` that a change deleted, for the order's rows that
// follow the change to the other terminals (which then delete them too).
// Send it with the change's own messages; nothing goes out on its own.
void announce_removed_lines(SyncSender* sender, std::string_view order_id, std::vector<std::string> order_item_ids);

// Rows written outside any order (the drawer's cash entries and shifts,
// each "<table>/<id>") or tables of the restaurant's set-up changed whole
// ("menu_items", "settings", ...): the rows follow the change to the other
// terminals, read once the command has let go of the database. Send it with
// the change's own messages; nothing goes out on its own.
void announce_records(SyncSender* sender, std::vector<std::string> changed);
// The same beside a user change, which leaves on the outbox's own thread so
// that no command waits on it: the note follows it there, in its order.
void announce_records_detached(SyncSender* sender, std::vector<std::string> changed);

void broadcast_order_status_changed(SyncSender* sender, std::string_view order_id, std::string_view old_status,
                                    std::string_view new_status, std::optional<std::string> reason);

void broadcast_order_item_added(SyncSender* sender, std::string_view order_id, std::string_view item_id,
                                std::string_view item_name, std::int32_t quantity, double unit_price);

void broadcast_kot_created(SyncSender* sender, models::Kot kot, std::string_view order_id,
                           std::optional<std::string> table_number);

void broadcast_kot_status_changed(SyncSender* sender, std::string_view kot_id, std::string_view order_id,
                                  std::string_view kot_number, std::string_view old_status,
                                  std::string_view new_status, std::string_view station,
                                  std::optional<std::string> captain_id, std::optional<std::string> stock_deducted_at,
                                  std::optional<std::string> table_number);

void broadcast_kot_printed(SyncSender* sender, std::string_view kot_id, std::string_view order_id,
                           std::string_view printed_at);

void broadcast_kot_priority_changed(SyncSender* sender, std::string_view kot_id, std::string_view order_id,
                                    std::string_view old_priority, std::string_view new_priority,
                                    std::string_view station);

void broadcast_kot_item_status_changed(SyncSender* sender, std::string_view kot_id, std::string_view kot_item_id,
                                       std::string_view order_id, std::string_view old_status,
                                       std::string_view new_status, std::string_view station);

void broadcast_table_handed_over(SyncSender* sender, std::string_view table_id, std::string_view table_number,
                                 std::string_view from_user_id, std::string_view from_user_name,
                                 std::string_view to_user_id, std::string_view to_user_name);

void broadcast_payment_created(SyncSender* sender, std::string_view payment_id, std::string_view order_id,
                               double amount, std::string_view payment_method, bool order_completed);

void broadcast_payment_cancelled(SyncSender* sender, std::string_view payment_id, std::string_view order_id,
                                 std::optional<std::string> reason);

void broadcast_credit_charged(SyncSender* sender, std::string_view customer_id, std::string_view order_id,
                              double amount, double balance_after);

void broadcast_credit_payment_recorded(SyncSender* sender, std::string_view customer_id, double amount,
                                       double balance_after);

// Stamps "changedAt" with the current UTC time ("+00:00" form).
void broadcast_special_instructions_changed(SyncSender* sender, std::string_view change_type,
                                            std::optional<std::string> instruction_id);

void broadcast_user_changed(SyncSender* sender, std::string_view user_id, std::string_view username,
                            std::string_view display_name, std::string_view role, std::string_view change_type,
                            bool is_active, std::string_view updated_at);

}  // namespace tavolyn::sync
