// PDF report documents: A4 in millimetres, a centred heading, grid tables that break across
// pages by themselves, and the time the file was made on the last page.
import { jsPDF } from 'jspdf';
import autoTable from 'jspdf-autotable';
import { generatedStamp } from './values';
import { headingDetails, type RestaurantHeading } from './workbook';

type TableRow = (string | number)[];

export interface TableOptions {
  foot?: TableRow;
  fontSize?: number;
  /** Starts the section on a new page when the previous table ended below this height. */
  newPageAbove?: number;
  /** A section title's size, 14 pt unless set. */
  titleSize?: number;
}

const HEADER_FILL: [number, number, number] = [66, 139, 202];
const FOOT_FILL: [number, number, number] = [240, 240, 240];

export class PdfReport {
  readonly doc: jsPDF;
  /** Where the next content starts: the heading's end, then each table's end. */
  private y = 15;
  private readonly now: Date;
  private newPageY = 20;

  constructor(orientation: 'portrait' | 'landscape' = 'portrait', now: Date = new Date()) {
    this.doc = new jsPDF({ orientation, unit: 'mm', format: 'a4' });
    this.now = now;
  }

  private get width(): number {
    return this.doc.internal.pageSize.getWidth();
  }

  /** The restaurant, the title and the period line, centred. */
  heading(heading: RestaurantHeading | undefined, title: string, periodLine: string): this {
    const doc = this.doc;
    const centre = this.width / 2;
    let y = 15;
    if (heading?.restaurantName) {
      doc.setFont('helvetica', 'bold').setFontSize(16).setTextColor(0);
      doc.text(heading.restaurantName, centre, y, { align: 'center' });
      y += 7;
    }
    const details = headingDetails(heading);
    if (details.length > 0) {
      doc.setFont('helvetica', 'normal').setFontSize(10).setTextColor(100);
      for (const line of details) {
        doc.text(line, centre, y, { align: 'center' });
        y += 5;
      }
    }
    y += 3;
    doc.setFont('helvetica', 'bold').setFontSize(18).setTextColor(0);
    doc.text(title, centre, y, { align: 'center' });
    y += 10;
    doc.setFont('helvetica', 'normal').setFontSize(12);
    doc.text(periodLine, centre, y, { align: 'center' });
    this.y = y + 10;
    return this;
  }

  /** A line of small text under the heading (a terminal, a settlement count). */
  note(text: string, fontSize = 11, grey = 100): this {
    this.doc.setFont('helvetica', 'normal').setFontSize(fontSize).setTextColor(grey);
    this.doc.text(text, this.width / 2, this.y, { align: 'center' });
    this.y += 7;
    return this;
  }

  /** A table right where the content stands, `gap` below it. */
  table(head: TableRow, body: TableRow[], options: TableOptions = {}, gap = 0): this {
    autoTable(this.doc, {
      startY: this.y + gap,
      head: [head],
      body,
      foot: options.foot ? [options.foot] : undefined,
      theme: 'grid',
      margin: { left: 14, right: 14 },
      styles: { fontSize: options.fontSize ?? 10 },
      headStyles: { fillColor: HEADER_FILL },
      footStyles: { fillColor: FOOT_FILL, textColor: 0, fontStyle: 'bold' },
      showFoot: 'lastPage',
    });
    this.y = (this.doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable.finalY;
    return this;
  }

  /** A titled table: the title 15 below the last table, the table 20 below it. */
  section(title: string, head: TableRow, body: TableRow[], options: TableOptions = {}): this {
    let titleY = this.y + 15;
    if (options.newPageAbove !== undefined && this.y > options.newPageAbove) {
      this.doc.addPage();
      titleY = this.newPageY;
      this.y = titleY - 15;
    }
    this.doc.setFont('helvetica', 'normal').setFontSize(options.titleSize ?? 14).setTextColor(0);
    this.doc.text(title, 14, titleY);
    return this.table(head, body, options, 20);
  }

  /** Where content starts on a page this document adds. */
  newPagesAt(y: number): this {
    this.newPageY = y;
    return this;
  }

  /** Moves the content to the top of a new page. */
  newPage(): this {
    this.doc.addPage();
    this.y = this.newPageY;
    return this;
  }

  /** A titled table directly at the heading's end, its table 5 below the title. */
  firstSection(title: string, head: TableRow, body: TableRow[], options: TableOptions = {}): this {
    this.doc.setFont('helvetica', 'normal').setFontSize(14).setTextColor(0);
    this.doc.text(title, 14, this.y);
    return this.table(head, body, options, 5);
  }

  /** A line of text below the content, left-aligned at the margin. */
  line(text: string, fontSize = 10, color: number | [number, number, number] = 128): this {
    this.doc.setFont('helvetica', 'normal').setFontSize(fontSize);
    if (Array.isArray(color)) this.doc.setTextColor(color[0], color[1], color[2]);
    else this.doc.setTextColor(color);
    this.y += 7;
    this.doc.text(text, 14, this.y);
    return this;
  }

  bytes(): Uint8Array {
    const doc = this.doc;
    doc.setPage(doc.getNumberOfPages());
    doc.setFont('helvetica', 'normal').setFontSize(10).setTextColor(128);
    doc.text(`Generated: ${generatedStamp(this.now)}`, this.width / 2, doc.internal.pageSize.getHeight() - 10, { align: 'center' });
    return new Uint8Array(doc.output('arraybuffer'));
  }
}
