// Drives lockmere-mcp (argv[2], with argv[3...] as its arguments) with the MCP TypeScript SDK's own client.
// Standard input: a JSON list of steps, {"op": "list"} or {"op": "call",
// "name": ..., "arguments": ...}. Standard output: one JSON object with what
// the server said about itself and one result per step.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const steps = JSON.parse(Buffer.concat(chunks).toString("utf8"));

const transport = new StdioClientTransport({ command: process.argv[2], args: process.argv.slice(3), env: process.env, stderr: "pipe" });
let stderr = "";
transport.stderr.on("data", (d) => (stderr += d));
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
await client.close();
process.stdout.write(JSON.stringify({ server, results, stderr }));
