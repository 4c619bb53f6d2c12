// The hub's three fixed endpoints, with the short caption of the Status cards and the longer one
// of the Network view.
export const endpoints = [
  { port: '4001', caption: 'Events API', long: 'Events API' },
  { port: '4318', caption: 'OTLP', long: 'OTLP Ingestion' },
  { port: '4002', caption: 'Audit', long: 'Audit' },
];
