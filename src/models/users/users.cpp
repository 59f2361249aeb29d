// Every codec of the family is compiled here once (see customers.cpp).
#include "models/users/user.hpp"

namespace tavolyn::json {
template struct Codec<models::SyncUser>;
template struct Codec<models::User>;
template struct Codec<models::UserWithPermissions>;
template struct Codec<models::SyncRolePermission>;
template struct Codec<models::LoginUser>;
template struct Codec<models::Role>;
template struct Codec<models::Permission>;
template struct Codec<models::RoleWithPermissions>;
template struct Codec<models::LoginResult>;
template struct Codec<models::CreateUserInput>;
template class RowReader<models::SyncUser>;
template class RowReader<models::User>;
template class RowReader<models::UserWithPermissions>;
template class RowReader<models::SyncRolePermission>;
template class RowReader<models::LoginUser>;
template class RowReader<models::Role>;
template class RowReader<models::Permission>;
}  // namespace tavolyn::json
