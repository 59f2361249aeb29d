#pragma once
// The sync payload's type alone, for the headers that only pass payloads on
// (the sender interface, the outbox of every command): the event records
// are declared here, not defined. A unit that builds, reads or writes a
// payload includes sync/messages/sync_message.hpp, which defines them all.

#include <variant>

namespace tavolyn::sync {

struct ChangeRefusedEvent;
struct ClientConnectEvent;
struct ClientConnectedEvent;
struct ClientDisconnectedEvent;
struct CreditChargedEvent;
struct CreditPaymentRecordedEvent;
struct DayClosedEvent;
struct FullSyncRequestEvent;
struct FullSyncResponseEvent;
struct HeartbeatAckEvent;
struct HeartbeatEvent;
struct KdsSessionInvalidatedEvent;
struct KotCreatedEvent;
struct KotItemStatusChangedEvent;
struct KotPrintedEvent;
struct KotPriorityChangedEvent;
struct KotStatusChangedEvent;
struct LockReleaseEvent;
struct LockRequestEvent;
struct LogGoneEvent;
struct LogPositionEvent;
struct LogRequestEvent;
struct LockResponseEvent;
struct OrderCreatedEvent;
struct OrderItemAddedEvent;
struct OrderRecordsEvent;
struct OrderStatusChangedEvent;
struct OrderUpdatedEvent;
struct PaymentCancelledEvent;
struct PaymentCreatedEvent;
struct PaymentRequestEvent;
struct PaymentResponseEvent;
struct PrimaryAnnouncementEvent;
struct RecordsChangedEvent;
struct SpecialInstructionsChangedEvent;
struct TableHandedOverEvent;
struct TableLockedEvent;
struct TableStatusChangedEvent;
struct TableUnlockedEvent;
struct UserChangedEvent;
struct VersionMismatchEvent;

// The 41 message types in their fixed order; the alternative's index is the
// type's number. A new type goes last: an older release knows the types
// before it only (release.hpp).
using SyncPayload = std::variant<
    OrderCreatedEvent, OrderUpdatedEvent, OrderStatusChangedEvent, OrderItemAddedEvent,  // 0-3
    TableLockedEvent, TableUnlockedEvent, TableStatusChangedEvent, TableHandedOverEvent,  // 4-7
    KotCreatedEvent, KotStatusChangedEvent, KotPriorityChangedEvent, KotPrintedEvent,  // 8-11
    KotItemStatusChangedEvent, KdsSessionInvalidatedEvent, SpecialInstructionsChangedEvent,  // 12-14
    PaymentCreatedEvent, PaymentCancelledEvent, CreditChargedEvent, CreditPaymentRecordedEvent,  // 15-18
    UserChangedEvent,  // 19: the last data-change type
    HeartbeatEvent, HeartbeatAckEvent, PrimaryAnnouncementEvent, ClientConnectEvent,  // 20-23
    ClientConnectedEvent, ClientDisconnectedEvent, FullSyncRequestEvent, FullSyncResponseEvent,  // 24-27
    LockRequestEvent, LockResponseEvent, LockReleaseEvent, VersionMismatchEvent,  // 28-31
    OrderRecordsEvent,  // 32
    LogRequestEvent, LogPositionEvent,  // 33-34
    RecordsChangedEvent, DayClosedEvent,  // 35-36
    PaymentRequestEvent, PaymentResponseEvent,  // 37-38
    ChangeRefusedEvent,  // 39
    LogGoneEvent>;  // 40
}  // namespace tavolyn::sync
