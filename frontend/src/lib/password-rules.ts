// The back end's rules for a new password, checked where one is typed so that a refusal
// shows beside the field before anything is sent. The back end applies them again.

/** The rules in a few words, for the hint under a new-password field. */
export const PASSWORD_RULES_HINT = 'At least 8 characters, with an uppercase letter, a lowercase letter and a number';

/**
 * The first rule `password` breaks, in the back end's words, or null. Length counts
 * characters, as the back end does; a letter outside A-Z satisfies no letter rule.
 * `lengthText` replaces the length rule's text where a form words it its own way.
 */
export function passwordRuleError(password: string, lengthText = 'Password must be at least 8 characters'): string | null {
  if ([...password].length < 8) return lengthText;
  if (!/[A-Z]/.test(password)) return 'Password must contain at least one uppercase letter';
  if (!/[a-z]/.test(password)) return 'Password must contain at least one lowercase letter';
  if (!/[0-9]/.test(password)) return 'Password must contain at least one number';
  return null;
}

/** The checks of the own-password forms, in their order; null when all pass. */
export function ownPasswordChangeError(current: string, next: string, confirm: string, signedIn: boolean): string | null {
  if (!current.trim()) return 'Please enter your current password';
  if (!next.trim()) return 'Please enter a new password';
  const rule = passwordRuleError(next, 'Password must be at least 8 characters long');
  if (rule) return rule;
  if (confirm !== next) return 'Passwords do not match';
  if (next === current) return 'New password must be different from current password';
  if (!signedIn) return 'Not authenticated';
  return null;
}
