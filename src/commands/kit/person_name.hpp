#pragma once
// A person as the screens and the paper name them. Rows keep the sign-in name
// of whoever acted ("asha"), which is no name anyone goes by; what is shown is
// the account's display name ("Asha Rao"), found by the id the row kept or,
// for a row that kept no id, by its sign-in name. An account that is gone
// leaves the kept name.
//
// `id` and `name` are SQL operands (columns of the row, as string literals);
// the expression is NULL only where the row kept neither.
#define TAVOLYN_PERSON_NAME(id, name)                                                                     \
  "COALESCE((SELECT NULLIF(pu.display_name, '') FROM users pu WHERE pu.id = " id "), (SELECT "           \
  "NULLIF(pu.display_name, '') FROM users pu WHERE pu.username = " name "), " name ")"
