// Locale and currency formatting for the whole page. The billing screen feeds `update`
// with the settings record's locale and currency; until then en-IN and INR stand.

export type DenominationType = 'note' | 'coin';
export interface Denomination {
  value: number;
  label: string;
  type: DenominationType;
}

function denominations(notes: number[], coins: number[]): Denomination[] {
  const label = (v: number) => (v < 1 ? v.toFixed(2) : String(v));
  return [
    ...notes.map((value) => ({ value, label: label(value), type: 'note' as const })),
    ...coins.map((value) => ({ value, label: label(value), type: 'coin' as const })),
  ];
}

const USD_DENOMINATIONS = denominations([100, 50, 20, 10, 5, 1], [0.25, 0.1, 0.05, 0.01]);

export const CURRENCY_DENOMINATIONS: Record<string, Denomination[]> = {
  INR: denominations([500, 200, 100, 50, 20, 10], [5, 2, 1]),
  USD: USD_DENOMINATIONS,
  CAD: USD_DENOMINATIONS,
  AUD: USD_DENOMINATIONS,
  EUR: denominations([500, 200, 100, 50, 20, 10, 5], [2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01]),
  GBP: denominations([50, 20, 10, 5], [2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01]),
  AED: denominations([1000, 500, 200, 100, 50, 20, 10, 5], [1, 0.5, 0.25]),
  SGD: denominations([1000, 100, 50, 10, 5, 2], [1, 0.5, 0.2, 0.1, 0.05]),
  THB: denominations([1000, 500, 100, 50, 20], [10, 5, 2, 1]),
  JPY: denominations([10000, 5000, 1000], [500, 100, 50, 10, 5, 1]),
  HKD: denominations([1000, 500, 100, 50, 20, 10], [5, 2, 1, 0.5, 0.2, 0.1]),
};

const PLAIN_SYMBOLS: Record<string, string> = {
  INR: 'Rs.',
  USD: '$',
  CAD: '$',
  AUD: '$',
  SGD: '$',
  HKD: '$',
  EUR: 'EUR',
  GBP: 'GBP',
  AED: 'AED',
  JPY: 'JPY',
  THB: 'THB',
};

/** The plain symbol printed and exported texts put before an amount (the code where there is none). */
export function plainCurrencySymbol(currency: string): string {
  return PLAIN_SYMBOLS[currency] ?? currency;
}

class FormatContext {
  locale = 'en-IN';
  currency = 'INR';
  private kept = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();
  private keptDisplaySymbol: string | undefined;

  private keep<T extends Intl.NumberFormat | Intl.DateTimeFormat>(name: string, build: () => T): T {
    let f = this.kept.get(name) as T | undefined;
    if (!f) {
      f = build();
      this.kept.set(name, f);
    }
    return f;
  }

  /** The plain symbol used in printed and exported texts. */
  get currencySymbol(): string {
    return plainCurrencySymbol(this.currency);
  }

  /** The symbol the locale's currency format uses (the code when it has none). */
  get displaySymbol(): string {
    if (this.keptDisplaySymbol === undefined) {
      const part = this.currencyFormatter.formatToParts(0).find((p) => p.type === 'currency');
      this.keptDisplaySymbol = part?.value ?? this.currency;
    }
    return this.keptDisplaySymbol;
  }

  get currencyFormatter(): Intl.NumberFormat {
    return this.keep('currency', () => {
      const base = new Intl.NumberFormat(this.locale, { style: 'currency', currency: this.currency });
      const max = Math.max(2, base.resolvedOptions().maximumFractionDigits ?? 2);
      return new Intl.NumberFormat(this.locale, {
        style: 'currency',
        currency: this.currency,
        minimumFractionDigits: 2,
        maximumFractionDigits: max,
      });
    });
  }

  get currencyCompactFormatter(): Intl.NumberFormat {
    return this.keep(
      'currencyCompact',
      () =>
        new Intl.NumberFormat(this.locale, {
          style: 'currency',
          currency: this.currency,
          minimumFractionDigits: 0,
          maximumFractionDigits: 0,
        }),
    );
  }

  get dateFormatter(): Intl.DateTimeFormat {
    return this.keep('date', () => new Intl.DateTimeFormat(this.locale, { day: '2-digit', month: 'short', year: 'numeric' }));
  }

  get timeFormatter(): Intl.DateTimeFormat {
    return this.keep('time', () => new Intl.DateTimeFormat(this.locale, { hour: '2-digit', minute: '2-digit', hour12: true }));
  }

  get dateTimeFormatter(): Intl.DateTimeFormat {
    return this.keep(
      'dateTime',
      () =>
        new Intl.DateTimeFormat(this.locale, {
          day: '2-digit',
          month: 'short',
          year: 'numeric',
          hour: '2-digit',
          minute: '2-digit',
          hour12: true,
        }),
    );
  }

  get denominations(): Denomination[] {
    return CURRENCY_DENOMINATIONS[this.currency] ?? USD_DENOMINATIONS;
  }

  /** Switches locale and currency; the kept formatters are rebuilt on next use. */
  update(locale: string, currency: string): void {
    if (locale === this.locale && currency === this.currency) return;
    this.locale = locale;
    this.currency = currency;
    this.kept.clear();
    this.keptDisplaySymbol = undefined;
  }
}

export const formatContext = new FormatContext();

export function formatCurrency(amount: number): string {
  // A signed line that came to nothing ("Less Tax" of a day without tax) reads ₹0.00, not -₹0.00.
  return formatContext.currencyFormatter.format(amount === 0 ? 0 : amount);
}

export function formatCurrencyCompact(amount: number): string {
  return formatContext.currencyCompactFormatter.format(amount);
}

/**
 * A count with the word it counts, as a person reads it: "1 order", "2 orders", "0 orders",
 * "-1 bottle". `many` is the plural where adding "s" does not make it ("entry", "entries").
 */
export function counted(n: number, one: string, many = `${one}s`): string {
  return `${n} ${Math.abs(n) === 1 ? one : many}`;
}

/**
 * A customer's points as the screens say them: "120 points", and below zero what she owes
 * ("Owes 30 points"): points she spent before a refund took back what earned them, or that two
 * tills apart both took.
 */
export function pointsHeld(points: number): string {
  return points < 0 ? `Owes ${counted(-points, 'point')}` : counted(points, 'point');
}

function asDate(value: Date | string): Date {
  return typeof value === 'string' ? new Date(value) : value;
}

export function formatDate(value: Date | string): string {
  return formatContext.dateFormatter.format(asDate(value));
}

export function formatTime(value: Date | string): string {
  return formatContext.timeFormatter.format(asDate(value));
}

export function formatDateTime(value: Date | string): string {
  return formatContext.dateTimeFormatter.format(asDate(value));
}

/** The local calendar date as "YYYY-MM-DD", the form the date-range commands take. */
export function localDateKey(date: Date = new Date()): string {
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${date.getFullYear()}-${month}-${day}`;
}

export function escapeHtml(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export interface CategoryLike {
  id: string;
  parentId?: string | null;
  isAlcohol?: boolean | null;
}

/** Follows the category and its parents; true at the first one marked alcoholic. */
export function isAlcoholCategory(categoryId: string | null | undefined, categories: readonly CategoryLike[]): boolean {
  const byId = new Map(categories.map((c) => [c.id, c]));
  const seen = new Set<string>();
  let id = categoryId ?? null;
  while (id && !seen.has(id)) {
    seen.add(id); // a parent loop in bad data ends the walk instead of hanging the page
    const category = byId.get(id);
    if (!category) return false;
    if (category.isAlcohol) return true;
    id = category.parentId ?? null;
  }
  return false;
}
