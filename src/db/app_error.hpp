#pragma once
// The shared error of the failures that several subsystems have in common.
// Each kind shows as a fixed prefix followed by its cause; commands turn it into
// that text before it reaches the front end or the log. Producing the text
// cannot fail.

#include <string>
#include <variant>

#include "db/sqlite.hpp"

namespace tavolyn {

class AppError {
 public:
  enum class Kind {
    Database,
    DatabaseLock,
    Validation,
    InvalidInput,
    NotFound,
    Order,
    Payment,
    Table,
    Kot,
    Printer,
    PrinterNotConfigured,
    PrinterConnection,
    InvalidStateTransition,
    Sync,
    SyncConnection,
    TableLock,
  };

  static AppError database(db::DbError e) { return AppError(Kind::Database, std::move(e.message)); }
  static AppError not_found(std::string entity, std::string id) {
    AppError a(Kind::NotFound, std::move(id));
    a.entity_ = std::move(entity);
    return a;
  }
  // Any kind but Database and NotFound, with its one cause.
  static AppError of(Kind kind, std::string cause) { return AppError(kind, std::move(cause)); }

  Kind kind() const { return kind_; }
  const std::string& cause() const { return cause_; }
  const std::string& entity() const { return entity_; }

  std::string display() const;

 private:
  AppError(Kind k, std::string cause) : kind_(k), cause_(std::move(cause)) {}
  Kind kind_;
  std::string cause_;
  std::string entity_;  // NotFound only
};

inline std::string display_app_error(const AppError& e) { return e.display(); }

// The display text, wherever an AppError must become text (see common/result.hpp).
inline std::string error_text(const AppError& e) { return e.display(); }

}  // namespace tavolyn
