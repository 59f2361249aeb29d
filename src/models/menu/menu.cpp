// Every codec of the family is compiled here once (see customers.cpp).
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::json {
template struct Codec<models::Category>;
template struct Codec<models::MenuItem>;
template class RowReader<models::Category>;
template class RowReader<models::MenuItem>;

template struct Codec<models::ItemVariant>;
template struct Codec<models::ItemAddon>;
template struct Codec<models::SpecialInstruction>;
template struct Codec<models::StationLocationMapping>;
template struct Codec<models::SyncMenuItemAudit>;
template struct Codec<models::KdsThresholds>;
template class RowReader<models::ItemVariant>;
template class RowReader<models::ItemAddon>;
template class RowReader<models::SpecialInstruction>;
template class RowReader<models::StationLocationMapping>;
template class RowReader<models::SyncMenuItemAudit>;
}  // namespace tavolyn::json
