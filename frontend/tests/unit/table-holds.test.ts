// Telling a refusal for a table someone else holds from any other failure of a write.
import { describe, expect, it } from 'vitest';
import { heldOnHandheldText, heldTableOf } from '@/lib/table-holds';

describe('held tables', () => {
  const waiter = "T1 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN";
  it.each([
    [waiter, 'T9', { tableNumber: 'T1', message: waiter }],
    [new Error(waiter), undefined, { tableNumber: 'T1', message: waiter }],
    ["Patio 2 is open on a waiter's handheld: ask them to close it, or take it over with the manager PIN", undefined, { tableNumber: 'Patio 2' }],
    ['T3 is open on Bar Counter: ask its cashier to close it, or take it over with the manager PIN', undefined, { tableNumber: 'T3' }],
    ['T2 is open on terminal T2: ask its cashier to close it, or take it over with the manager PIN', 'T9', { tableNumber: 'T2' }],
    ['T5 is open on Front Desk, where Priya is signed in: ask them to close it, or take it over with the manager PIN', undefined, { tableNumber: 'T5' }],
    ['Table is locked by terminal T2', 'T4', { tableNumber: 'T4', message: 'Table is locked by terminal T2' }],
    ['Table is locked by another captain', 'T4', { tableNumber: 'T4' }],
    ['Table T4 is locked by another terminal', 'T4', { tableNumber: 'T4' }],
    // A move of several tables held elsewhere: every one of them, for the one PIN to take.
    [
      "T3 is open on Waiter 1's handheld; T4 is open on Front Desk, where Priya is signed in: ask them to close them, or take them over with the manager PIN",
      'T9',
      { tableNumber: 'T3', others: ['T4'] },
    ],
    [
      "Patio 1 is open on a waiter's handheld; T2 is open on terminal T2; T7 is open on Waiter 2's handheld: ask them to close them, or take them over with the manager PIN",
      undefined,
      { tableNumber: 'Patio 1', others: ['T2', 'T7'] },
    ],
  ])('reads %j as a held table', (refusal, cartTable, held) => {
    expect(heldTableOf(refusal, cartTable)).toMatchObject(held);
  });

  it.each([
    ['Table is locked by terminal T2', undefined],
    ['Failed to add order item: database is locked', 'T1'],
    ['Order is payment-locked', 'T1'],
    ["T1 is open on Waiter 1's handheld", 'T1'],
    // What a waiter is told is not the till's to act on.
    ["T1 is open on Waiter 1's handheld: ask them to hand it over to you", 'T1'],
    ['T1 is open on Front Desk, where Priya is signed in: ask them to close it', 'T1'],
    [undefined, 'T1'],
    ['Nothing here: ask them to close them, or take them over with the manager PIN', 'T1'],
  ])('leaves %j alone', (refusal, cartTable) => {
    expect(heldTableOf(refusal, cartTable)).toBeNull();
  });

  it('says on the floor what the back end says to a refused write', () => {
    expect(heldOnHandheldText('T1', 'Waiter 1')).toBe(waiter);
    expect(heldTableOf(heldOnHandheldText('T1', undefined), undefined)).toMatchObject({ tableNumber: 'T1' });
  });
});
