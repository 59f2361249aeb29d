// The wizard's own checks and the building of the set-up input. The back end applies
// its stricter rules again; its refusal reaches the user as "Setup failed".
import type { SetupWizardInput } from '@/lib/bindings';

export { pinDigits as pinInput } from '@/components/ui/pin-input';

export const NEW_FLOW_STEPS = ['welcome', 'role', 'restaurant', 'account', 'data', 'done'] as const;
export type WizardStep = (typeof NEW_FLOW_STEPS)[number];

export interface AccountFields {
  displayName: string;
  username: string;
  password: string;
  confirmPassword: string;
  pin: string;
  managerPin: string;
}

export interface RestaurantFields {
  restaurantName: string;
  address: string;
  phone: string;
  gstNumber: string;
  fssaiNumber: string;
}

const PIN = /^\d{4,6}$/;

/** The first failing check of the account step, or null. */
export function accountError(a: AccountFields): string | null {
  const username = a.username.trim();
  if (!a.displayName.trim()) return 'Display name is required';
  if (username.length < 3) return 'Username must be at least 3 characters';
  if (!/^[A-Za-z0-9_]+$/.test(username)) return 'Username can only contain letters, numbers, and underscores';
  if (a.password.length < 6) return 'Password must be at least 6 characters';
  if (a.password !== a.confirmPassword) return 'Passwords do not match';
  if (!PIN.test(a.pin)) return 'PIN must be 4-6 digits';
  if (!PIN.test(a.managerPin)) return 'Manager PIN must be 4-6 digits';
  return null;
}

function optional(text: string): string | undefined {
  const t = text.trim();
  return t ? t : undefined;
}

export function buildSetupInput(
  r: RestaurantFields,
  a: AccountFields,
  keepSampleData: boolean,
  terminalName: string,
): SetupWizardInput {
  const input: SetupWizardInput = {
    restaurantName: r.restaurantName.trim(),
    displayName: a.displayName.trim(),
    username: a.username.trim(),
    password: a.password,
    pin: a.pin,
    managerPin: a.managerPin,
    keepSampleData,
  };
  const extras: Array<[keyof SetupWizardInput, string | undefined]> = [
    ['address', optional(r.address)],
    ['phone', optional(r.phone)],
    ['gstNumber', optional(r.gstNumber)],
    ['fssaiNumber', optional(r.fssaiNumber)],
    ['terminalName', optional(terminalName)],
  ];
  for (const [key, value] of extras) if (value !== undefined) (input as unknown as Record<string, unknown>)[key] = value;
  return input;
}
