// The command layer's types, checked by the type check (`tsc`, part of every build): each
// API method takes its parameters and gives its result as the command table declares
// them, and a wrong key, argument or result is refused. Each line expected to be an error
// fails the build the day it stops being one.
import { describe, expectTypeOf, it } from 'vitest';
import { userApi } from '@/features/users/api';
import { command, nestedCommand, publicCommand } from '@/lib/api-client';
import { authApi } from '@/lib/auth/api';
import type { CreateUserInput, LoginResult, User, UserWithPermissions } from '@/lib/bindings';

describe('typed command calls', () => {
  it('takes the declared argument types in key order and gives the declared result', () => {
    expectTypeOf(userApi.createUser).parameters.toEqualTypeOf<[CreateUserInput, string]>();
    expectTypeOf(userApi.createUser).returns.resolves.toEqualTypeOf<User>();
    expectTypeOf(userApi.getUsers).returns.resolves.toEqualTypeOf<UserWithPermissions[]>();
    expectTypeOf(authApi.validateSession).parameters.toEqualTypeOf<[string]>();
    expectTypeOf(authApi.validateSession).returns.resolves.toEqualTypeOf<LoginResult>();
  });

  it('lets a trailing optional argument be left out, and no other', () => {
    expectTypeOf(userApi.getUsers).parameters.toEqualTypeOf<[(boolean | null | undefined)?]>();
    expectTypeOf(userApi.getUsers).toBeCallableWith();
    // @ts-expect-error: createdBy may not be left out
    expectTypeOf(userApi.createUser).toBeCallableWith({ username: 'u', password: 'p', displayName: 'U', role: 'waiter' });
  });

  it('refuses a key the command does not take, a command that does not exist, and the token', () => {
    // @ts-expect-error: create_user has no key "creator"
    command('create_user', ['input', 'creator']);
    // @ts-expect-error: there is no command "create_users"
    command('create_users', ['input']);
    // @ts-expect-error: the session token is the layer's to attach
    command('get_users', ['token']);
    // @ts-expect-error: set_user_pin's input has no key "code"
    nestedCommand('set_user_pin', 'input', ['code']);
    // A command without a session names its token itself.
    publicCommand('validate_session', ['token']);
  });

  it('refuses a wrong argument and a wrong use of the result', () => {
    const refused = async () => {
      // @ts-expect-error: createdBy is a text
      await userApi.createUser({ username: 'u', password: 'p', displayName: 'U', role: 'waiter' }, 7);
      // @ts-expect-error: the input lacks its password
      await userApi.createUser({ username: 'u', displayName: 'U', role: 'waiter' }, 'u1');
      // @ts-expect-error: get_users answers a list, not one user
      const one: User = await userApi.getUsers();
      return one;
    };
    expectTypeOf(refused).toBeFunction();
  });
});
