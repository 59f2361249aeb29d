/**
 * The serial of an order's tax invoice, as the bill prints it and the returns file it. An order
 * is numbered once, when it is opened, in its terminal's series of that calendar day, and keeps the
 * serial stored with it. An order a terminal of an older release opened has none stored: its serial
 * is its order number with its business date between the terminal and the day's count ("T1-001" of
 * 2 January 2027 is "T1-270102-001"). Order numbers start again every business day; serials never
 * repeat. An order number without a count, or an order without a business date, is its own serial.
 */
export function invoiceSerial(order: { orderNumber: string; businessDate?: string | null; invoiceSerial?: string | null }): string {
  if (order.invoiceSerial) return order.invoiceSerial;
  const { orderNumber, businessDate } = order;
  const digits = /\d+$/.exec(orderNumber)?.[0] ?? '';
  if (!digits || digits.length > 9 || !businessDate || businessDate.length !== 10) return orderNumber;
  const series = orderNumber.slice(0, orderNumber.length - digits.length);
  const day = businessDate.slice(2, 4) + businessDate.slice(5, 7) + businessDate.slice(8, 10);
  return `${series}${day}-${String(Number(digits)).padStart(3, '0')}`;
}

/**
 * Whether a search (already trimmed and lower-cased) finds an order: by its order number, which
 * starts again every business day, or by its bill's serial ("T1-270102-008"), as every list of
 * bills shows it. An empty search finds every order.
 */
export function billMatches(order: { orderNumber: string; businessDate?: string | null; invoiceSerial?: string | null }, query: string): boolean {
  return !query || order.orderNumber.toLowerCase().includes(query) || invoiceSerial(order).toLowerCase().includes(query);
}
