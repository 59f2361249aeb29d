// Every codec of the family is compiled here once (see customers.cpp).
#include "models/audit/audit.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
template struct Codec<models::AuditLog>;
template struct Codec<models::AuditIntegrityReport>;
template struct Codec<models::ArchiveLog>;
template struct Codec<models::ArchivePreviewTable>;
template struct Codec<models::ArchivePreview>;
}  // namespace tavolyn::json

namespace tavolyn::models {
template class RowReader<AuditLog>;
template class RowReader<ArchiveLog>;
}  // namespace tavolyn::models
