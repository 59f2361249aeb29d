// The readers of the settings codecs (see settings.cpp).
#include "models/settings/settings.hpp"

namespace tavolyn::json {
template bool Codec<models::Settings>::read_text(TextReader&, models::Settings&);
template bool Codec<models::Settings>::read_tree(TreeReader&, const Value&, models::Settings&);

template bool Codec<models::UpdateSettingsInput>::read_text(TextReader&, models::UpdateSettingsInput&);
template bool Codec<models::UpdateSettingsInput>::read_tree(TreeReader&, const Value&, models::UpdateSettingsInput&);
}  // namespace tavolyn::json
