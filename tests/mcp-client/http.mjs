// Drives a companion server's POST /mcp/ (argv[2], its URL) with the MCP
// TypeScript SDK's own Streamable HTTP client. Environment: MCP_TOKEN (the
// bearer token), NODE_EXTRA_CA_CERTS (the server's certificate). Steps as in
// steps.mjs; standard output: one JSON object with what the server said
// about itself, one result per step and the session id the transport ended
// with (null for a stateless server).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { readSteps, runSteps } from "./steps.mjs";

const steps = await readSteps();
const transport = new StreamableHTTPClientTransport(new URL(process.argv[2]), {
  requestInit: { headers: { Authorization: `Bearer ${process.env.MCP_TOKEN}` } },
});
const client = new Client({ name: "belmorix-tests", version: "1.0.0" });
await client.connect(transport);
const { server, results } = await runSteps(client, steps);
const sessionId = transport.sessionId ?? null;
await client.close();
process.stdout.write(JSON.stringify({ server, results, sessionId }));
