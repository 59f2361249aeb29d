// Every codec of the family is compiled here once (see customers.cpp).
#include "models/settings/settings.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
template struct Codec<models::Settings>;
template struct Codec<models::UpdateSettingsInput>;
}  // namespace tavolyn::json

namespace tavolyn::models {
template class RowReader<Settings>;
}  // namespace tavolyn::models
