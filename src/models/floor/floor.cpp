// Every codec of the family is compiled here once (see customers.cpp).
#include "models/floor/reservation.hpp"
#include "models/floor/table.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
// An explicit instantiation compiles the codec's ordinary member functions even if nothing calls
// them, whereas implicit use compiles only those that are called. A record added to the family
// needs its own line here to get that check.
template struct Codec<models::Reservation>;
template struct Codec<models::WaitlistEntry>;
template struct Codec<models::ReservationView>;
template struct Codec<models::UpcomingReservation>;
template struct Codec<models::WaitlistEstimate>;
template struct Codec<models::CreateReservationInput>;
template struct Codec<models::UpdateReservationInput>;

template struct Codec<models::Table>;
template struct Codec<models::TableStatusView>;
template struct Codec<models::SplitTableResult>;
template struct Codec<models::SyncTableOperationsAudit>;
}  // namespace tavolyn::json

namespace tavolyn::models {
// UpcomingReservation, WaitlistEstimate and the two input types have codecs above but no reader
// here, because their records bind no columns.
template class RowReader<Reservation>;
template class RowReader<WaitlistEntry>;
template class RowReader<ReservationView>;
template class RowReader<Table>;
template class RowReader<TableStatusView>;
template class RowReader<SyncTableOperationsAudit>;
}  // namespace tavolyn::models
