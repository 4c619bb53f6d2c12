// The suite's modules a terminal card can be switched to, in the order of its back side.
import type { ModuleKey } from '../../document/types.ts';

export interface SuiteModule {
  key: ModuleKey;
  name: string;
  description: string;
  // A style variable of the look.
  color: string;
}

export const suiteModules: readonly SuiteModule[] = [
  { key: 'neurovel', name: 'Neurovel', description: 'Long-term memory', color: '--color-info' },
  { key: 'murmelle', name: 'Murmelle', description: 'Voice & transcription', color: '--color-agent-tag' },
  { key: 'lockmere', name: 'Lockmere', description: 'Secrets & encryption', color: '--success' },
  { key: 'gwk', name: 'Graphwick', description: 'OTEL telemetry', color: '--color-orange' },
  { key: 'tasperune', name: 'Tasperune', description: 'Task management', color: '--warning' },
  { key: 'quillomar', name: 'Quillomar', description: 'Search & recall', color: '--color-chart-1' },
];
