// Every codec of the family is compiled here once (see customers.cpp).
#include "models/users/user.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
// Explicit instantiation compiles the codec's members here, so the json_record overload of each
// record has to be declared in user.hpp first.
template struct Codec<models::SyncUser>;
template struct Codec<models::User>;
template struct Codec<models::UserWithPermissions>;
template struct Codec<models::SyncRolePermission>;
template struct Codec<models::LoginUser>;
template struct Codec<models::Role>;
template struct Codec<models::PermissionRow>;
template struct Codec<models::RoleWithPermissions>;
template struct Codec<models::LoginResult>;
template struct Codec<models::CreateUserInput>;
}  // namespace tavolyn::json

namespace tavolyn::models {
// RoleWithPermissions, LoginResult and CreateUserInput get a codec but no row reader, as none of
// their fields names a column.
template class RowReader<SyncUser>;
template class RowReader<User>;
// `permissions` is this record's one field without a column.
template class RowReader<UserWithPermissions>;
template class RowReader<SyncRolePermission>;
template class RowReader<LoginUser>;
template class RowReader<Role>;
template class RowReader<PermissionRow>;
}  // namespace tavolyn::models
