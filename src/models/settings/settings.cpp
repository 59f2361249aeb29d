// Every codec of the family is compiled here once (see customers.cpp).
#include "models/settings/settings.hpp"

namespace tavolyn::json {
template struct Codec<models::Settings>;
template struct Codec<models::UpdateSettingsInput>;
template class RowReader<models::Settings>;
}  // namespace tavolyn::json
