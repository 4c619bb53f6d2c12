// The hub's client description as `hub_configure` takes it: the keys of the file the hub writes.
import { isStored } from '../document/stored.ts';

export interface HubLinkArgs {
  [key: string]: unknown;
  host: unknown;
  port: unknown;
  certPem: unknown;
  token: unknown;
}

// Throws with the text the panel shows when the file is not the hub's description.
export function hubLinkArgs(text: string): HubLinkArgs {
  const config: unknown = JSON.parse(text);
  if (!isStored(config)) throw new Error('client_config.json is not a JSON object');
  if (!isStored(config.ports)) throw new Error('client_config.json has no "ports" object');
  return { host: config.host, port: config.ports.api, certPem: config.cert_pem, token: config.token };
}

export function readFileText(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('the file could not be read'));
    reader.readAsText(file);
  });
}
