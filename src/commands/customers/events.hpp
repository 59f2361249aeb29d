#pragma once
// The event that tells this terminal's screens a customer moved: their row or
// their ledger (a credit sale, a refund to their account, a payment of what
// they owe, points earned, redeemed or given back), written here by any
// window, handheld or route, once the write is committed. The screens that
// show a customer (the Khata sheet, Customer Details, the lists) read them
// again at once. Another terminal's change, once applied here, is raised as
// "sync:records-changed" naming the customers' tables instead.

namespace tavolyn::customers {

inline constexpr const char* kCustomerChangedEvent = "customer:changed";

}  // namespace tavolyn::customers
