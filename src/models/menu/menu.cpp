// Every codec of the family is compiled here once (see customers.cpp).
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
template struct Codec<models::Category>;
template struct Codec<models::MenuItem>;

template struct Codec<models::ItemVariant>;
template struct Codec<models::ItemAddon>;
template struct Codec<models::SpecialInstruction>;
template struct Codec<models::StationLocationMapping>;
template struct Codec<models::SyncMenuItemAudit>;
template struct Codec<models::KdsThresholds>;
}  // namespace tavolyn::json

namespace tavolyn::models {
template class RowReader<Category>;
template class RowReader<MenuItem>;
template class RowReader<ItemVariant>;
template class RowReader<ItemAddon>;
template class RowReader<SpecialInstruction>;
template class RowReader<StationLocationMapping>;
template class RowReader<SyncMenuItemAudit>;
}  // namespace tavolyn::models
