// How the printer settings form turns into printer addresses and back. Pure, so the rules
// can be tested without a screen. An address with ':' is a network printer (IP:port);
// any other address is a printer name of this machine's spooler.

export type PrinterMode = 'usb' | 'network';
export type Width = 'width58mm' | 'width80mm';

export interface RoleCardForm {
  mode: PrinterMode;
  printerName: string;
  ip: string;
  port: string;
  width: Width;
}

export const initialRoleCard: RoleCardForm = { mode: 'usb', printerName: '', ip: '', port: '9100', width: 'width80mm' };

/** USB: the chosen name; network: IP, ':' and port (so never empty in network mode). */
export function cardAddress(card: Pick<RoleCardForm, 'mode' | 'printerName' | 'ip' | 'port'>): string {
  return card.mode === 'usb' ? card.printerName : `${card.ip}:${card.port}`;
}

export function asWidth(stored: string | null | undefined): Width {
  return stored === 'width58mm' ? 'width58mm' : 'width80mm';
}

/** A stored address loaded into a card; an unset one leaves the card's mode and fields as they are. */
export function loadCard(card: RoleCardForm, address: string | null, width: string | null | undefined): RoleCardForm {
  const next = { ...card, width: asWidth(width) };
  if (!address) return next;
  const colon = address.indexOf(':');
  if (colon < 0) return { ...next, mode: 'usb', printerName: address };
  const rest = address.slice(colon + 1);
  const port = rest.split(':')[0];
  return { ...next, mode: 'network', ip: address.slice(0, colon), port: port === '' ? '9100' : port };
}

/** The relay's port, or null when the text is not a whole number from 1024 to 65535. */
export function relayPort(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const n = Number.parseInt(text, 10);
  return n >= 1024 && n <= 65535 ? n : null;
}

export function widthLabel(stored: string | null | undefined): string {
  return stored === 'width58mm' ? '58mm' : '80mm';
}

export function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
