// The settings row as a record (see settings.cpp).
#include "models/row.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::models {
template class RowReader<Settings>;
}  // namespace tavolyn::models
