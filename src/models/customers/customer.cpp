// Every codec of the family is compiled here once, the paths that no caller
// uses yet included, so that a declaration that does not fit its readers or
// writers fails in this library rather than in a later user.
#include "models/customers/customer.hpp"

template struct tavolyn::json::Codec<tavolyn::models::Customer>;
template struct tavolyn::json::Codec<tavolyn::models::CustomerSummary>;
template struct tavolyn::json::Codec<tavolyn::models::CustomerPage>;
template class tavolyn::json::RowReader<tavolyn::models::Customer>;
template class tavolyn::json::RowReader<tavolyn::models::CustomerSummary>;
