// The numbers that print on every bill (the GST number, the FSSAI licence, the phone),
// checked alike wherever they are typed: the set-up wizard and the settings. A blank
// field passes; each is optional.

const GSTIN = /^[0-9]{2}[A-Z]{5}[0-9]{4}[A-Z][1-9A-Z]Z[0-9A-Z]$/;
const BASE36 = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';

/** The check character that ends a GSTIN, from its first 14 characters. */
export function gstinCheckCharacter(gstin: string): string {
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    const product = BASE36.indexOf(gstin[i]) * (i % 2 === 0 ? 1 : 2);
    sum += Math.floor(product / 36) + (product % 36);
  }
  return BASE36[(36 - (sum % 36)) % 36];
}

/** Lower case passes when its upper-case form is a GSTIN (it is stored upper case). */
export function gstNumberProblem(text: string): string | null {
  const gst = text.trim().toUpperCase();
  if (!gst) return null;
  if (!GSTIN.test(gst)) return 'Invalid GST number format (15 characters: 22AAAAA0000A1Z5)';
  if (gst[14] !== gstinCheckCharacter(gst)) return 'Invalid GST number: its last character does not match the rest. Check it for a typing mistake.';
  return null;
}

export function fssaiProblem(text: string): string | null {
  const fssai = text.trim();
  return fssai && !/^[0-9]{14}$/.test(fssai) ? 'Invalid FSSAI number (must be 14 digits)' : null;
}

/** A landline or mobile number, with its code if wanted: digits and the usual separators. */
export function phoneProblem(text: string): string | null {
  const phone = text.trim();
  if (!phone) return null;
  if (!/^\+?[0-9 ()-]+$/.test(phone)) return 'Phone number can only contain digits, spaces, brackets, "-" and a leading "+"';
  const digits = phone.replace(/[^0-9]/g, '').length;
  if (digits < 8 || digits > 15) return 'Phone number must have 8 to 15 digits';
  return null;
}
