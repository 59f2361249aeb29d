export type Role = 'owner' | 'manager' | 'cashier' | 'waiter' | 'kitchen' | 'bar' | (string & {});

/** The user record as the shell reads it; the rest of the record passes through. */
export interface User {
  id: string;
  username: string;
  displayName: string;
  role: Role;
  hasPin?: boolean;
  mustChangePassword?: boolean;
  alertSoundEnabled?: boolean;
  [key: string]: unknown;
}

/** The answer of login, pin_login and validate_session. */
export interface Session {
  user: User;
  token: string;
  expiresAt: string;
  permissions: string[];
}

/** Exactly what the session file holds. */
export type StoredSession = Pick<Session, 'user' | 'token' | 'permissions' | 'expiresAt'>;
