/** The PIN check shared by the PIN dialogs; null when the PIN may be sent. */
export function pinFormError(pin: string, confirm: string): string | null {
  if (pin.length < 4 || pin.length > 6) return 'PIN must be 4-6 digits';
  if (!/^\d+$/.test(pin)) return 'PIN must contain only digits';
  if (pin !== confirm) return 'PINs do not match';
  return null;
}
