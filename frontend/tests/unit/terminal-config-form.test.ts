import { describe, expect, it } from 'vitest';
import { configFromForm, formFromConfig, STARTING_FORM } from '@/features/terminal-sync/components/terminal-config-dialog';

const form = (over: Partial<typeof STARTING_FORM>) => ({ ...STARTING_FORM, primaryAddress: '10.0.0.5', ...over });

describe('the terminal configuration form', () => {
  it('refuses what cannot be saved, with the texts shown', () => {
    expect(configFromForm(form({ terminalId: '   ' }))).toEqual({ error: 'Terminal ID is required' });
    expect(configFromForm(form({ role: 'client', primaryAddress: ' ' }))).toEqual({
      error: 'Primary address is required for backup/client terminals',
    });
    expect(configFromForm(form({ role: 'backup', primaryAddress: '' }))).toEqual({
      error: 'Primary address is required for backup/client terminals',
    });
    expect('config' in configFromForm(form({ role: 'primary', primaryAddress: '' }))).toBe(true);
  });

  it('trims, names the terminal after its id when unnamed, and replaces ports that do not parse', () => {
    const cases: [string, string, number, number][] = [
      ['9001', '9002', 9001, 9002],
      ['abc', '0', 8765, 8766],
      ['', '70000', 8765, 8766],
      ['80abc', ' 81 ', 8765, 81],
    ];
    for (const [ws, rest, wsPort, restPort] of cases) {
      const built = configFromForm(form({ terminalId: ' T7 ', terminalName: '  ', websocketPort: ws, restPort: rest }));
      expect(built).toEqual({
        config: { terminalId: 'T7', terminalName: 'T7', role: 'client', primaryAddress: '10.0.0.5', websocketPort: wsPort, restPort },
      });
    }
  });

  it('sends a loaded backup role and backup address back unchanged', () => {
    const loaded = formFromConfig({
      terminalId: 'T3', terminalName: 'Bar', role: 'backup', primaryAddress: '10.0.0.5:3001', backupAddress: '10.0.0.6',
      websocketPort: 8765, restPort: 8766, createdAt: null, updatedAt: null,
    });
    expect(configFromForm(loaded)).toEqual({
      config: { terminalId: 'T3', terminalName: 'Bar', role: 'backup', primaryAddress: '10.0.0.5:3001', backupAddress: '10.0.0.6', websocketPort: 8765, restPort: 8766 },
    });
  });
});
