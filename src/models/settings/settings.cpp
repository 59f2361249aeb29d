// Every codec of the family is compiled here once (see customers.cpp). The
// two records hold over a hundred fields each, so their writers, their
// readers and their row reading compile in three units side by side
// (settings.cpp, settings_readers.cpp, settings_rows.cpp).
#include "models/settings/settings.hpp"

namespace tavolyn::json {
template std::string Codec<models::Settings>::expected();
template void Codec<models::Settings>::write(std::string&, const models::Settings&);
template Value Codec<models::Settings>::to_value(const models::Settings&);

template std::string Codec<models::UpdateSettingsInput>::expected();
template void Codec<models::UpdateSettingsInput>::write(std::string&, const models::UpdateSettingsInput&);
template Value Codec<models::UpdateSettingsInput>::to_value(const models::UpdateSettingsInput&);
}  // namespace tavolyn::json
