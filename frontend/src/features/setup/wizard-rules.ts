// The wizard's own checks and the building of the set-up input. The account step checks
// the same rules as the back end, so that a refusal shows beside its field before "Next";
// the back end applies them again when the set-up completes.
import type { JoinSetupInput, SetupWizardInput } from '@/lib/bindings';
import type { PrimaryCandidate } from './types';
import { fssaiProblem, gstNumberProblem, phoneProblem } from '@/lib/business-ids';
import { passwordRuleError } from '@/lib/password-rules';

export { pinDigits as pinInput } from '@/components/ui/pin-input';

export const NEW_FLOW_STEPS = ['welcome', 'role', 'restaurant', 'account', 'data', 'done'] as const;
export const JOIN_FLOW_STEPS = ['welcome', 'join_auth', 'join_progress', 'done'] as const;
export const RESTORE_FLOW_STEPS = ['welcome', 'restore'] as const;
export type WizardStep = (typeof NEW_FLOW_STEPS)[number] | (typeof JOIN_FLOW_STEPS)[number] | (typeof RESTORE_FLOW_STEPS)[number];
export type WizardFlow = 'none' | 'new' | 'join' | 'restore';

export function stepsOf(flow: WizardFlow): readonly WizardStep[] {
  if (flow === 'join') return JOIN_FLOW_STEPS;
  if (flow === 'restore') return RESTORE_FLOW_STEPS;
  return NEW_FLOW_STEPS;
}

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

/** The first failing check of the restaurant step and the field it concerns. */
export interface RestaurantProblem {
  field: keyof RestaurantFields;
  text: string;
}

/** The restaurant step's first failing check, with the settings' own rules for what prints on the bill. */
export function restaurantProblem(r: RestaurantFields): RestaurantProblem | null {
  if (!r.restaurantName.trim()) return { field: 'restaurantName', text: 'Restaurant name is required' };
  const checks: Array<[keyof RestaurantFields, string | null]> = [
    ['phone', phoneProblem(r.phone)],
    ['gstNumber', gstNumberProblem(r.gstNumber)],
    ['fssaiNumber', fssaiProblem(r.fssaiNumber)],
  ];
  const found = checks.find(([, text]) => text !== null);
  return found ? { field: found[0], text: found[1] as string } : null;
}

/** The first failing check of the account step and the field it concerns. */
export interface AccountProblem {
  field: keyof AccountFields;
  text: string;
}

const PIN = /^\d{4,6}$/;

/** The first failing check of the account step, in the back end's order and words, or null. */
export function accountProblem(a: AccountFields): AccountProblem | null {
  const username = a.username.trim();
  if (!a.displayName.trim()) return { field: 'displayName', text: 'Display name is required' };
  if (username.length < 3) return { field: 'username', text: 'Username must be at least 3 characters' };
  if (!/^[A-Za-z0-9_]+$/.test(username)) return { field: 'username', text: 'Username can only contain letters, numbers, and underscores' };
  const rule = passwordRuleError(a.password);
  if (rule) return { field: 'password', text: rule };
  if (a.password !== a.confirmPassword) return { field: 'confirmPassword', text: 'Passwords do not match' };
  if (!PIN.test(a.pin)) return { field: 'pin', text: 'PIN must be 4-6 digits' };
  if (!PIN.test(a.managerPin)) return { field: 'managerPin', text: 'Manager PIN must be 4-6 digits' };
  return null;
}

/** The text of the account step's first failing check, or null. */
export function accountError(a: AccountFields): string | null {
  return accountProblem(a)?.text ?? null;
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
    ['gstNumber', optional(r.gstNumber)?.toUpperCase()],
    ['fssaiNumber', optional(r.fssaiNumber)],
    ['terminalName', optional(terminalName)],
  ];
  for (const [key, value] of extras) if (value !== undefined) (input as unknown as Record<string, unknown>)[key] = value;
  return input;
}

/**
 * The primary that a typed address names: a text without ":" means the primary's web
 * server port 3001. Null when nothing was typed.
 */
export function manualPrimary(typed: string): PrimaryCandidate | null {
  const text = typed.trim();
  if (!text) return null;
  const colon = text.indexOf(':');
  const address = colon < 0 ? text : text.slice(0, colon);
  const portText = colon < 0 ? '' : text.slice(colon + 1);
  const port = portText ? Number.parseInt(portText, 10) : 3001;
  return { terminalId: 'unknown', terminalName: 'Primary Terminal', address, port: Number.isNaN(port) ? 3001 : port };
}

export interface JoinFields {
  managerPin: string;
  terminalName: string;
  role: 'client' | 'backup';
  /** The one-time code the primary's owner issued, when there is one. */
  joinCode?: string;
}

/** The join step's first failing check, or null. */
export function joinError(j: JoinFields): string | null {
  if (!PIN.test(j.managerPin)) return 'Manager PIN must be 4-6 digits';
  if (!j.terminalName.trim()) return 'Terminal name is required';
  return null;
}

export function buildJoinInput(primary: PrimaryCandidate | null, j: JoinFields): JoinSetupInput {
  return {
    primaryAddress: primary ? `${primary.address}:${primary.port}` : '',
    managerPin: j.managerPin,
    terminalName: j.terminalName.trim(),
    role: j.role,
    ...(j.joinCode?.trim() ? { joinCode: j.joinCode.trim() } : {}),
  };
}

/** The manager PIN of a backup's restore may be sent: 4 to 6 digits, as every manager PIN. */
export function restorePinReady(pin: string): boolean {
  return /^[0-9]{4,6}$/.test(pin);
}
