import { describe, expect, it } from 'vitest';
import { buildJoinInput, joinError, manualPrimary } from '@/features/setup/wizard-rules';

describe('joining rules of the set-up wizard', () => {
  it.each([
    ['', null],
    ['   ', null],
    [' 192.168.1.20 ', { address: '192.168.1.20', port: 3001 }],
    ['192.168.1.20:8765', { address: '192.168.1.20', port: 8765 }],
    ['192.168.1.20:', { address: '192.168.1.20', port: 3001 }],
  ])('a typed address %j names the primary %j', (typed, expected) => {
    const primary = manualPrimary(typed);
    if (expected === null) return expect(primary).toBeNull();
    expect(primary).toEqual({ terminalId: 'unknown', terminalName: 'Primary Terminal', ...expected });
  });

  it.each([
    [{ managerPin: '123', terminalName: 'Bar', role: 'client' as const }, 'Manager PIN must be 4-6 digits'],
    [{ managerPin: '1234567', terminalName: 'Bar', role: 'client' as const }, 'Manager PIN must be 4-6 digits'],
    [{ managerPin: '1234', terminalName: '   ', role: 'client' as const }, 'Terminal name is required'],
    [{ managerPin: '123456', terminalName: 'Bar', role: 'backup' as const }, null],
  ])('join fields %j are refused with %j', (fields, error) => {
    expect(joinError(fields)).toBe(error);
  });

  it('sends the chosen primary as address and port, the name trimmed and the PIN as typed', () => {
    const primary = { terminalId: 'T1', terminalName: 'Front', address: '10.0.0.5', port: 8765 };
    expect(buildJoinInput(primary, { managerPin: '0042', terminalName: ' Bar 2 ', role: 'backup' })).toEqual({
      primaryAddress: '10.0.0.5:8765',
      managerPin: '0042',
      terminalName: 'Bar 2',
      role: 'backup',
    });
    expect(buildJoinInput(null, { managerPin: '0042', terminalName: 'Bar', role: 'client' }).primaryAddress).toBe('');
  });

  it("sends the owner's join code trimmed, and only when one was typed", () => {
    const fields = { managerPin: '0042', terminalName: 'Bar', role: 'client' as const };
    expect(buildJoinInput(null, { ...fields, joinCode: ' abcd-efgh-jkmn ' }).joinCode).toBe('abcd-efgh-jkmn');
    expect(buildJoinInput(null, { ...fields, joinCode: '   ' })).not.toHaveProperty('joinCode');
  });
});
