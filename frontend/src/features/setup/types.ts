// What the scan for a primary answers; the sync family's generated type takes its place once it
// declares the record. Only what the wizard reads.
export interface PrimaryCandidate {
  terminalId: string;
  terminalName: string;
  address: string;
  port: number;
}
