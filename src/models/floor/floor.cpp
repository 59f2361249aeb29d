// Every codec of the family is compiled here once (see customers.cpp).
#include "models/floor/reservation.hpp"
#include "models/floor/table.hpp"

namespace tavolyn::json {
template struct Codec<models::Reservation>;
template struct Codec<models::WaitlistEntry>;
template struct Codec<models::ReservationView>;
template struct Codec<models::UpcomingReservation>;
template struct Codec<models::WaitlistEstimate>;
template struct Codec<models::CreateReservationInput>;
template struct Codec<models::UpdateReservationInput>;
template class RowReader<models::Reservation>;
template class RowReader<models::WaitlistEntry>;
template class RowReader<models::ReservationView>;

template struct Codec<models::Table>;
template struct Codec<models::TableStatusView>;
template struct Codec<models::SplitTableResult>;
template struct Codec<models::SyncTableOperationsAudit>;
template class RowReader<models::Table>;
template class RowReader<models::TableStatusView>;
template class RowReader<models::SyncTableOperationsAudit>;
}  // namespace tavolyn::json
