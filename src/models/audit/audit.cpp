// Every codec of the family is compiled here once (see customers.cpp).
#include "models/audit/audit.hpp"

namespace tavolyn::json {
template struct Codec<models::AuditLog>;
template struct Codec<models::AuditIntegrityReport>;
template struct Codec<models::ArchiveLog>;
template struct Codec<models::ArchivePreviewTable>;
template struct Codec<models::ArchivePreview>;
template class RowReader<models::AuditLog>;
template class RowReader<models::ArchiveLog>;
}  // namespace tavolyn::json
