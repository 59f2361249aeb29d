/*
 * Declares the booking and wait-list structs and the `json_record` overloads that map them to JSON
 * keys and, for rows and the list view, to columns. The reservation row and its list view inherit
 * one core struct and build their records from one set of shared field constants, which each
 * record places in its own key order. The create and update inputs likewise come from one template
 * whose parameter decides whether a field is plain or optional. The upcoming-reservation and
 * wait-estimate results bind no columns and are filled in by code.
 */
#pragma once
// Table bookings and the wait-list: the rows of `reservations` and
// `waitlist`, the list views, and the inputs of the reservation commands.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// What a reservation and its list view share.
struct ReservationCore {
  // A member added to this struct also needs a constant in `detail::reservation_fields` and a
  // place in both records below; inheriting it alone does not put it into the JSON or bind its
  // column.
  std::string id;
  std::optional<std::string> table_id;  // absent while no table is assigned
  std::string customer_name;
  std::string customer_phone;
  std::int32_t party_size = 0;
  // Date and time are fixed-width text with the largest unit first, so comparing the date and then
  // the time as strings gives chronological order: "09:30" sorts before "18:00". A time without
  // its leading zero would break this, as "9:30" sorts after "18:00".
  std::string reservation_date;  // "YYYY-MM-DD"
  std::string reservation_time;  // "HH:MM"
  // Plain text, so the compiler catches neither a misspelt nor a new status; code that compares it
  // has to use exactly these spellings.
  std::string status;  // "pending", "confirmed", "seated", "completed", "no_show" or "cancelled"
  std::optional<std::string> special_requests;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};

// One row of `reservations`.
struct Reservation : ReservationCore {
  std::optional<std::string> confirmed_at;
  std::optional<std::string> seated_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> cancelled_at;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
};

// A line of the reservation list: the reservation with its table's number
// and section (joined from `tables`, all three absent without a table).
struct ReservationView : ReservationCore {
  std::optional<std::string> table_number;
  std::optional<std::string> section;
};

namespace detail::reservation_fields {
using C = ReservationCore;
using namespace json;
// These constants are defined once and reused by both records, so the keys and columns of the
// shared members cannot drift apart. The member pointers name the core struct, which both derived
// structs inherit. `inline` lets several source files include the header and still share one
// definition of each constant.
inline constexpr auto id = field("id", &C::id).column("id");
inline constexpr auto table_id = field("tableId", &C::table_id).column("table_id");
inline constexpr auto customer_name = field("customerName", &C::customer_name).column("customer_name");
inline constexpr auto customer_phone = field("customerPhone", &C::customer_phone).column("customer_phone");
inline constexpr auto party_size = field("partySize", &C::party_size).column("party_size");
inline constexpr auto reservation_date = field("reservationDate", &C::reservation_date).column("reservation_date");
inline constexpr auto reservation_time = field("reservationTime", &C::reservation_time).column("reservation_time");
inline constexpr auto status = field("status", &C::status).column("status");
inline constexpr auto special_requests = field("specialRequests", &C::special_requests).column("special_requests");
inline constexpr auto notes = field("notes", &C::notes).column("notes");
inline constexpr auto created_at = field("createdAt", &C::created_at).column("created_at");
inline constexpr auto updated_at = field("updatedAt", &C::updated_at).column("updated_at");
}  // namespace detail::reservation_fields

template <class = void>
constexpr auto json_record(std::type_identity<Reservation>) {
  using namespace detail::reservation_fields;
  using R = Reservation;
  // The shared constants are passed one by one and not as a block, so that the row's own fields
  // can stand between `notes` and the two closing timestamps.
  return json::record<R>("Reservation", id, table_id, customer_name, customer_phone, party_size, reservation_date,
      reservation_time, status, special_requests, notes,
      json::field("confirmedAt", &R::confirmed_at).column("confirmed_at"),
      json::field("seatedAt", &R::seated_at).column("seated_at"),
      json::field("completedAt", &R::completed_at).column("completed_at"),
      json::field("cancelledAt", &R::cancelled_at).column("cancelled_at"),
      json::field("cancelReason", &R::cancel_reason).column("cancel_reason"),
      json::field("createdBy", &R::created_by).column("created_by"),
      json::field("terminalId", &R::terminal_id).column("terminal_id"),
      created_at, updated_at);
}

template <class = void>
constexpr auto json_record(std::type_identity<ReservationView>) {
  using namespace detail::reservation_fields;
  using V = ReservationView;
  // The joined fields stand right after `tableId`. They bind the bare column names `table_number`
  // and `section`, so a query that feeds this view has to return the joined columns under those
  // names.
  return json::record<V>("ReservationView", id, table_id,
      json::field("tableNumber", &V::table_number).column("table_number"),
      json::field("section", &V::section).column("section"),
      customer_name, customer_phone, party_size, reservation_date, reservation_time, status, special_requests, notes,
      created_at, updated_at);
}

struct WaitlistEntry {
  std::string id;
  std::string customer_name;
  // Optional here, unlike the phone of a reservation, so a party can join the list without leaving
  // a number.
  std::optional<std::string> customer_phone;
  std::int32_t party_size = 0;
  std::string status;  // "waiting", "seated", "cancelled" or "expired"
  // Absent means that no wait was quoted, which differs from a quote of 0 minutes.
  std::optional<std::int32_t> quoted_wait_minutes;
  std::optional<std::string> notes;
  std::optional<std::string> table_id;  // absent until seated
  std::optional<std::string> seated_at;
  std::optional<std::string> cancelled_at;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<WaitlistEntry>) {
  using namespace json;
  using T = WaitlistEntry;
  return record<T>("WaitlistEntry",
      field("id", &T::id).column("id"),
      field("customerName", &T::customer_name).column("customer_name"),
      field("customerPhone", &T::customer_phone).column("customer_phone"),
      field("partySize", &T::party_size).column("party_size"),
      field("status", &T::status).column("status"),
      field("quotedWaitMinutes", &T::quoted_wait_minutes).column("quoted_wait_minutes"),
      field("notes", &T::notes).column("notes"),
      field("tableId", &T::table_id).column("table_id"),
      field("seatedAt", &T::seated_at).column("seated_at"),
      field("cancelledAt", &T::cancelled_at).column("cancelled_at"),
      field("createdBy", &T::created_by).column("created_by"),
      field("terminalId", &T::terminal_id).column("terminal_id"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

// A confirmed reservation with a table that begins soon.
struct UpcomingReservation {
  std::string id;
  // A plain string where the reservation core has an optional, because an entry of this kind
  // always has a table; code that fills it must leave out reservations without one.
  std::string table_id;
  std::string table_number;
  std::string customer_name;
  std::int32_t party_size = 0;
  std::string reservation_time;
  std::int32_t minutes_until = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<UpcomingReservation>) {
  using namespace json;
  using T = UpcomingReservation;
  return record<T>("UpcomingReservation",
      field("id", &T::id),
      field("tableId", &T::table_id),
      field("tableNumber", &T::table_number),
      field("customerName", &T::customer_name),
      field("partySize", &T::party_size),
      field("reservationTime", &T::reservation_time),
      field("minutesUntil", &T::minutes_until));
}

struct WaitlistEstimate {
  // The default 0 lies outside the valid range, so it marks an estimate that has not been filled
  // in, whereas 0 is a real answer for the minutes below.
  std::int32_t position = 0;  // from 1
  std::int32_t estimated_wait_minutes = 0;  // 0: a table can be given at once
};

template <class = void>
constexpr auto json_record(std::type_identity<WaitlistEstimate>) {
  using namespace json;
  using T = WaitlistEstimate;
  return record<T>("WaitlistEstimate",
      field("position", &T::position),
      field("estimatedWaitMinutes", &T::estimated_wait_minutes));
}

// The two inputs share their keys; every field of the update is optional, so
// a field can be changed but not cleared through it.
template <template <class> class Slot>
struct ReservationFields {
  // `Slot` wraps the five fields that a new reservation must have: `Slot<std::string>` becomes
  // `std::string` for create and `std::optional<std::string>` for update.
  Slot<std::string> customer_name;
  Slot<std::string> customer_phone;
  // An initialiser here would apply to both forms: with `= 0` the update's optional would start
  // out holding 0 instead of being absent, and an untouched party size would look like a change.
  Slot<std::int32_t> party_size;
  Slot<std::string> reservation_date;
  Slot<std::string> reservation_time;
  // These three skip `Slot` and are optional in both inputs, since a booking can be made without a
  // table, requests or notes.
  std::optional<std::string> table_id;
  std::optional<std::string> special_requests;
  std::optional<std::string> notes;
};

namespace detail {
// Leaves the type as it is, so the field is a plain value with no absent state.
template <class T>
using Given = T;
// Wraps the type in an optional. An update that sets only the party size to 6 thus leaves the
// other seven fields absent.
template <class T>
using Maybe = std::optional<T>;

template <class T>
constexpr auto reservation_input(std::string_view name) {
  using namespace json;
  // One list serves both inputs because `&T::customer_name` takes whatever type the slot gave the
  // member. No columns are bound, as inputs arrive as JSON and are not read from rows.
  return record<T>(name,
      field("customerName", &T::customer_name),
      field("customerPhone", &T::customer_phone),
      field("partySize", &T::party_size),
      field("reservationDate", &T::reservation_date),
      field("reservationTime", &T::reservation_time),
      field("tableId", &T::table_id),
      field("specialRequests", &T::special_requests),
      field("notes", &T::notes));
}
}  // namespace detail

// Empty structs over the two forms of the template give each input a short type name of its own,
// which its `json_record` overload and its codec are keyed on.
struct CreateReservationInput : ReservationFields<detail::Given> {};
struct UpdateReservationInput : ReservationFields<detail::Maybe> {};

template <class = void>
constexpr auto json_record(std::type_identity<CreateReservationInput>) {
  return detail::reservation_input<CreateReservationInput>("CreateReservationInput");
}

template <class = void>
constexpr auto json_record(std::type_identity<UpdateReservationInput>) {
  return detail::reservation_input<UpdateReservationInput>("UpdateReservationInput");
}

}  // namespace tavolyn::models
