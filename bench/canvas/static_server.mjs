// Serves a built page folder on 127.0.0.1 at a free port, in a process of its own so that the
// driver's work never delays it, and prints "listening <port>" once it accepts.
//
//   node static_server.mjs <folder>
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: static_server.mjs <folder>');
  process.exit(2);
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
};

const server = createServer(async (request, response) => {
  const path = new URL(request.url ?? '/', 'http://localhost').pathname;
  // normalize() drops every "..", so a request never leaves the folder.
  const file = join(folder, normalize(path === '/' ? '/index.html' : path));
  try {
    const body = await readFile(file);
    // Any origin may load it: the canvas page takes the bridge client from here as a module.
    response.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Access-Control-Allow-Origin': '*',
    });
    response.end(body);
  } catch {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end(`not found: ${path}\n`);
  }
});
server.on('error', (error) => {
  console.error(`static server: ${error.message}`);
  process.exit(1);
});
server.listen(0, '127.0.0.1', () => console.log(`listening ${server.address().port}`));
