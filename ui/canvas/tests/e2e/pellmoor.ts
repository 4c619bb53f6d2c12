// The real hub beside the canvas program in the canvas's home, and requests to its routes as an
// outside worker or an administrator sends them, trusting only the hub's own certificate.
import { existsSync, readFileSync } from 'node:fs';
import { request } from 'node:https';
import { join } from 'node:path';
import { launchApp, type RunningApp } from '@belmorix/testing';
import type { Canvas } from './canvasPage.ts';

// The hub's client description, as it writes it.
export interface HubLink {
  host: string;
  ports: { api: number; otlp?: number };
  cert_pem: string;
  token: string;
}

export interface Hub {
  app: RunningApp;
  link: HubLink;
  // The path of its client_config.json.
  configFile: string;
}

export async function startHub(canvas: Canvas, env: Record<string, string> = {}): Promise<Hub> {
  const exe = process.env.PELLMOOR;
  if (!exe) throw new Error('PELLMOOR must name the pellmoor executable');
  const app = await launchApp(exe, [], { ...canvas.env, ...env });
  const configFile = join(canvas.env.XDG_DATA_HOME, 'pellmoor/tls/client_config.json');
  for (let i = 0; i < 200 && !existsSync(configFile); ++i) await new Promise((r) => setTimeout(r, 50));
  const link = JSON.parse(readFileSync(configFile, 'utf8')) as HubLink;
  // The description is written before the servers listen.
  for (let i = 0; ; ++i) {
    const up = await hubCall(link, 'GET', '/health').then(({ status }) => status === 200, () => false);
    if (up) break;
    if (i > 100) throw new Error(`the hub did not answer:\n${app.output()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return { app, link, configFile };
}

export interface HubAnswer {
  status: number;
  body: unknown;
}

// One request to a port of the hub (the events API unless another is named).
export function hubCall(link: HubLink, method: string, path: string, body?: unknown, port = link.ports.api): Promise<HubAnswer> {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = request(
      {
        host: '127.0.0.1',
        port,
        method,
        path,
        ca: link.cert_pem,
        checkServerIdentity: () => undefined,
        headers: { Authorization: `Bearer ${link.token}`, ...(data !== undefined && { 'Content-Type': 'application/json' }) },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk: string) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body: text === '' ? null : (JSON.parse(text) as unknown) }));
      },
    );
    req.on('error', reject);
    req.end(data);
  });
}
