import { describe, expect, it } from 'vitest';
import { kotPreview } from '@/features/billing/use-billing-flows';
import type { Kot } from '@/lib/bindings';

describe('the KOT preview text', () => {
  it('joins the tickets by a blank line and puts a note where one cannot be read', async () => {
    const kots = [{ id: 'a', kotNumber: 'K-1' }, { id: 'b', kotNumber: 'K-2' }, { id: 'c', kotNumber: 'K-3' }] as Kot[];
    const read = async (id: string) => {
      if (id === 'b') throw new Error('gone');
      return `ticket ${id}`;
    };
    expect(await kotPreview(kots, read)).toEqual({ kots, title: 'KOT Preview - K-1, K-2, K-3', text: 'ticket a\n\n[Error loading KOT #K-2]\n\nticket c' });
  });
});
