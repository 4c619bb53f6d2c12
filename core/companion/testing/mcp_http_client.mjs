// Drives a companion server's POST /mcp/ with the MCP TypeScript SDK's own
// Streamable HTTP client.
// usage: node mcp_http_client.mjs <SDK folder (tests/mcp-client)> <URL of /mcp/>
// Environment: MCP_TOKEN (the bearer token), NODE_EXTRA_CA_CERTS (the
// server's certificate). Standard input: a JSON list of steps, {"op": "list"}
// or {"op": "call", "name": ..., "arguments": ...}. Standard output: one JSON
// object with what the server said about itself, one result per step and the
// session id the transport ended with (null for a stateless server).
import { pathToFileURL } from "node:url";
import path from "node:path";

const [sdkDir, url] = process.argv.slice(2);
const sdk = (p) => import(pathToFileURL(path.join(sdkDir, "node_modules/@modelcontextprotocol/sdk/dist/esm", p)).href);
const { Client } = await sdk("client/index.js");
const { StreamableHTTPClientTransport } = await sdk("client/streamableHttp.js");

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const steps = JSON.parse(Buffer.concat(chunks).toString("utf8"));

const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${process.env.MCP_TOKEN}` } },
});
const client = new Client({ name: "belmorix-tests", version: "1.0.0" });
await client.connect(transport);

const results = [];
for (const step of steps) {
  try {
    if (step.op === "list") results.push((await client.listTools()).tools);
    else results.push(await client.callTool({ name: step.name, arguments: step.arguments }));
  } catch (e) {
    results.push({ error: { code: e.code, message: e.message } });
  }
}
const server = {
  info: client.getServerVersion(),
  capabilities: client.getServerCapabilities(),
  instructions: client.getInstructions(),
};
const sessionId = transport.sessionId ?? null;
await client.close();
process.stdout.write(JSON.stringify({ server, results, sessionId }));
