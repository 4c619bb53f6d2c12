// What the vault card shows of the vault client's answers.
import { errorText } from '@belmorix/kit';

export interface VaultStatus {
  running: boolean;
  locked: boolean;
  secretCount: number;
}

export interface SecretRow {
  id: string;
  name: string;
  kind: string;
  aiAccessible: boolean;
}

export const vaultStartStatus: VaultStatus = { running: false, locked: true, secretCount: 0 };

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});

export function readVaultStatus(answer: unknown): VaultStatus {
  const a = obj(answer);
  return {
    running: a.running === true,
    locked: a.locked !== false,
    secretCount: typeof a.secret_count === 'number' ? a.secret_count : 0,
  };
}

export function readSecrets(answer: unknown): SecretRow[] {
  if (!Array.isArray(answer)) return [];
  return answer.map((s) => {
    const r = obj(s);
    return { id: String(r.id ?? ''), name: String(r.name ?? ''), kind: String(r.kind ?? ''), aiAccessible: r.ai_accessible === true };
  });
}

export const kindBadges: Record<string, { badge: string; color: string }> = {
  Password: { badge: 'pw', color: '--color-info' },
  ApiKey: { badge: 'key', color: '--success' },
  SshKey: { badge: 'ssh', color: '--warning' },
  Certificate: { badge: 'cert', color: '--accent' },
  EnvFile: { badge: 'env', color: '--color-orange' },
  Generic: { badge: 'gen', color: '--text-secondary' },
};

// The vault's error without the wrapping contexts: its first line from after the last "Error: ".
export function unlockErrorText(reason: unknown): string {
  const text = errorText(reason);
  const newline = text.indexOf('\n');
  const first = newline < 0 ? text : text.slice(0, newline);
  const at = first.lastIndexOf('Error: ');
  return at < 0 ? text : text.slice(at + 'Error: '.length);
}
