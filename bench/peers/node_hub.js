// A plain events hub on Node.js, the yardstick for pellmoor's own rates: the
// same routes the benchmarks use, the same schema, the same certificate and
// token, the same durability (WAL, synchronous NORMAL, one commit per event).
//
// usage: node node_hub.js <port> <tls dir (server.crt, server.key, token)> <data dir>
'use strict';
const fs = require('fs');
const https = require('https');
const path = require('path');
const Database = require('better-sqlite3');
const { WebSocketServer } = require('ws');

const [port, tlsDir, dataDir] = process.argv.slice(2);
const token = fs.readFileSync(path.join(tlsDir, 'token'), 'utf8').trim();

const db = new Database(path.join(dataDir, 'peer_events.db'));
db.pragma('journal_mode = WAL');
db.pragma('synchronous = NORMAL');
db.exec(`
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_app TEXT NOT NULL DEFAULT '', session_id TEXT NOT NULL DEFAULT '',
  hook_event_type TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL DEFAULT '{}',
  timestamp INTEGER NOT NULL, model_name TEXT, agent_id TEXT, agent_type TEXT);
CREATE INDEX IF NOT EXISTS idx_events_ts ON events (timestamp DESC);
CREATE INDEX IF NOT EXISTS idx_events_app ON events (source_app);`);
const insert = db.prepare(
  'INSERT INTO events (source_app, session_id, hook_event_type, payload, timestamp, model_name) VALUES (?, ?, ?, ?, ?, ?)');
const recent = db.prepare('SELECT * FROM events ORDER BY timestamp DESC, id DESC LIMIT ?');
const distinct = (col) => db.prepare(`SELECT DISTINCT ${col} AS v FROM events WHERE ${col} != '' ORDER BY ${col}`);
const options = { hook_event_types: distinct('hook_event_type'), session_ids: distinct('session_id'), source_apps: distinct('source_app') };

function reply(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

const server = https.createServer({
  cert: fs.readFileSync(path.join(tlsDir, 'server.crt')),
  key: fs.readFileSync(path.join(tlsDir, 'server.key')),
}, (req, res) => {
  req.socket.setNoDelay(true);
  if (req.headers.authorization !== `Bearer ${token}`) return reply(res, 401, { error: 'unauthorized' });
  const url = new URL(req.url, 'https://localhost');
  if (req.method === 'POST' && url.pathname === '/events') {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      let e;
      try { e = JSON.parse(Buffer.concat(chunks)); } catch { return reply(res, 400, { error: 'invalid JSON' }); }
      if (typeof e.source_app !== 'string' || typeof e.session_id !== 'string' || typeof e.hook_event_type !== 'string')
        return reply(res, 422, { error: 'missing fields' });
      e.timestamp = e.timestamp ?? Date.now();
      const payload = JSON.stringify(e.payload ?? {});
      e.id = Number(insert.run(e.source_app, e.session_id, e.hook_event_type, payload, e.timestamp, e.model_name ?? null).lastInsertRowid);
      const frame = JSON.stringify({ type: 'event', data: e });
      for (const ws of wss.clients) ws.send(frame);
      reply(res, 200, { id: e.id, ok: true });
    });
    return;
  }
  if (req.method === 'GET' && url.pathname === '/events/recent') {
    const rows = recent.all(Number(url.searchParams.get('limit') ?? 300));
    for (const r of rows) r.payload = JSON.parse(r.payload);
    return reply(res, 200, rows);
  }
  if (req.method === 'GET' && url.pathname === '/events/filter-options') {
    const out = {};
    for (const [k, stmt] of Object.entries(options)) out[k] = stmt.all().map((r) => r.v);
    return reply(res, 200, out);
  }
  reply(res, 404, { error: 'not found' });
});

const wss = new WebSocketServer({ noServer: true });
server.on('upgrade', (req, socket, head) => {
  socket.setNoDelay(true);
  if (req.headers.authorization !== `Bearer ${token}` || !req.url.startsWith('/stream')) return socket.destroy();
  wss.handleUpgrade(req, socket, head, (ws) => {
    for (const r of recent.all(300).reverse()) { r.payload = JSON.parse(r.payload); ws.send(JSON.stringify({ type: 'event', data: r })); }
  });
});
server.listen(Number(port), '127.0.0.1', () => console.log(`listening ${port}`));
