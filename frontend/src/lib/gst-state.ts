// The state a restaurant supplies from, as GST numbers it: the place of supply on the bill
// and in the GSTR-1 return.

const STATES: Record<string, string> = {
  '01': 'Jammu & Kashmir', '02': 'Himachal Pradesh', '03': 'Punjab', '04': 'Chandigarh', '05': 'Uttarakhand',
  '06': 'Haryana', '07': 'Delhi', '08': 'Rajasthan', '09': 'Uttar Pradesh', '10': 'Bihar', '11': 'Sikkim',
  '12': 'Arunachal Pradesh', '13': 'Nagaland', '14': 'Manipur', '15': 'Mizoram', '16': 'Tripura', '17': 'Meghalaya',
  '18': 'Assam', '19': 'West Bengal', '20': 'Jharkhand', '21': 'Odisha', '22': 'Chhattisgarh', '23': 'Madhya Pradesh',
  '24': 'Gujarat', '25': 'Daman & Diu', '26': 'Dadra & Nagar Haveli', '27': 'Maharashtra', '28': 'Andhra Pradesh (Old)',
  '29': 'Karnataka', '30': 'Goa', '31': 'Lakshadweep', '32': 'Kerala', '33': 'Tamil Nadu', '34': 'Puducherry',
  '35': 'Andaman & Nicobar', '36': 'Telangana', '37': 'Andhra Pradesh', '38': 'Ladakh',
};

export interface SupplyState {
  code: string;
  name: string;
  /** Where the code came from: the settings' own state, or the GST number's first two digits. */
  from: 'settings' | 'gstin';
}

/** The state set in the settings, else the GST number's; null when neither names one. */
export function supplyState(stateCode: string | null | undefined, gstin: string | null | undefined): SupplyState | null {
  const own = stateCode?.trim() ?? '';
  if (own) return { code: own, name: STATES[own] ?? 'Other Territory', from: 'settings' };
  const lead = gstin?.trim().slice(0, 2) ?? '';
  if (/^\d\d$/.test(lead) && lead !== '00') return { code: lead, name: STATES[lead] ?? 'Other Territory', from: 'gstin' };
  return null;
}

/** "Maharashtra (27)", and where it came from when that was the GST number. */
export function supplyStateText(state: SupplyState): string {
  return `${state.name} (${state.code})${state.from === 'gstin' ? ', from the GST number' : ''}`;
}

/** The refusal of a return that would name no place of supply. */
export const NO_SUPPLY_STATE =
  'GSTR-1 needs the place of supply: set the State Code, or the GST Number, in Settings › Restaurant Profile › Compliance first.';
