#pragma once
// Commands whose failures are shown through AppError (db/app_error.hpp) show
// a poisoned database lock with that error's prefix:
// "Database lock error: poisoned lock: another task failed inside". The
// helpers of run.hpp give the lock's own text; a body that reports this way
// passes its one helper call through here:
//
//   return as_app_error_lock(with_permission(ctx, args.token, row_code<&update_menu_item_command>(kRows), op, ...));

#include <utility>

#include "common/result.hpp"
#include "db/app_error.hpp"
#include "db/database.hpp"

namespace tavolyn::commands {

template <class T>
Result<T> as_app_error_lock(Result<T> result) {
  if (!result.ok() && result.error() == db::kPoisonedLockText) {
    return err(AppError::of(AppError::Kind::DatabaseLock, db::kPoisonedLockText).display());
  }
  return result;
}

}  // namespace tavolyn::commands
