// Spreadsheet files: rows of cells on named sheets with column widths, written as XLSX.
import { utils, write } from 'xlsx';

export type Cell = string | number | null;
export type Row = Cell[];

export interface RestaurantHeading {
  restaurantName?: string | null;
  gstNumber?: string | null;
  address?: string | null;
  phone?: string | null;
}

/** The lines under the restaurant's name: GSTIN, address and phone, each only when set. */
export function headingDetails(heading: RestaurantHeading | undefined): string[] {
  if (!heading) return [];
  return [heading.gstNumber ? `GSTIN: ${heading.gstNumber}` : '', heading.address ?? '', heading.phone ? `Phone: ${heading.phone}` : ''].filter(Boolean);
}

/** A first sheet's opening rows: name, details and a blank row when named, then title and subtitle. */
export function headingBlock(heading: RestaurantHeading | undefined, title: string, subtitle: string): Row[] {
  const rows: Row[] = [];
  if (heading?.restaurantName) {
    rows.push([heading.restaurantName]);
    const details = headingDetails(heading);
    if (details.length > 0) rows.push([details.join(' | ')]);
    rows.push([]);
  }
  rows.push([title], [subtitle]);
  return rows;
}

export class Workbook {
  private readonly sheets: { name: string; rows: Row[]; widths: number[] }[] = [];

  add(name: string, rows: Row[], widths: number[] = [25, 15]): this {
    this.sheets.push({ name, rows, widths });
    return this;
  }

  get sheetNames(): string[] {
    return this.sheets.map((s) => s.name);
  }

  get isEmpty(): boolean {
    return this.sheets.length === 0;
  }

  bytes(): Uint8Array {
    const book = utils.book_new();
    for (const sheet of this.sheets) {
      const ws = utils.aoa_to_sheet(sheet.rows);
      ws['!cols'] = sheet.widths.map((wch) => ({ wch }));
      utils.book_append_sheet(book, ws, sheet.name);
    }
    return new Uint8Array(write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer);
  }
}
