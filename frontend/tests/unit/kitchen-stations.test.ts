import { describe, expect, it } from 'vitest';
import { newStationInput } from '@/features/menu/components/kitchen-stations-settings';

describe('a new station from the Stations tab', () => {
  it.each([
    ['capitals are sent in lower case', 'GRILL', ' Grill ', { name: 'grill', displayName: 'Grill' }],
    ['spaces around the name are dropped', '  pasta_station ', 'Pasta', { name: 'pasta_station', displayName: 'Pasta' }],
    ['a space inside is refused', 'Grill Bar', 'Grill', { error: 'Name must be lowercase letters, numbers, and underscores only' }],
    ['a hyphen is refused', 'grill-bar', 'Grill', { error: 'Name must be lowercase letters, numbers, and underscores only' }],
    ['an empty label is refused first', 'grill', '   ', { error: 'Both name and display name are required' }],
    ['an empty name is refused first', '', 'Grill', { error: 'Both name and display name are required' }],
  ])('%s', (_name, name, label, expected) => {
    expect(newStationInput(name, label)).toEqual(expected);
  });
});
