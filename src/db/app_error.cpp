#include "db/app_error.hpp"

namespace tavolyn {

std::string AppError::display() const {
  switch (kind_) {
    case Kind::Database: return "Database error: " + cause_;
    case Kind::DatabaseLock: return "Database lock error: " + cause_;
    case Kind::Validation: return "Validation error: " + cause_;
    case Kind::InvalidInput: return "Invalid input: " + cause_;
    case Kind::NotFound: return entity_ + " not found: " + cause_;
    case Kind::Order: return "Order error: " + cause_;
    case Kind::Payment: return "Payment error: " + cause_;
    case Kind::Table: return "Table error: " + cause_;
    case Kind::Kot: return "KOT error: " + cause_;
    case Kind::Printer: return "Printer error: " + cause_;
    case Kind::PrinterNotConfigured: return "Printer not configured: " + cause_;
    case Kind::PrinterConnection: return "Printer connection failed: " + cause_;
    case Kind::InvalidStateTransition: return "Invalid state transition: " + cause_;
    case Kind::Sync: return "Sync error: " + cause_;
    case Kind::SyncConnection: return "Sync connection failed: " + cause_;
    case Kind::TableLock: return "Table lock error: " + cause_;
  }
  return cause_;
}

}  // namespace tavolyn
