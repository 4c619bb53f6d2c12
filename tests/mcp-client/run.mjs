// Drives lockmere-mcp (argv[2], with argv[3...] as its arguments) with the MCP TypeScript SDK's own client.
// Steps as in steps.mjs; standard output: one JSON object with what the
// server said about itself, one result per step and its standard error.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { readSteps, runSteps } from "./steps.mjs";

const steps = await readSteps();

const transport = new StdioClientTransport({ command: process.argv[2], args: process.argv.slice(3), env: process.env, stderr: "pipe" });
let stderr = "";
transport.stderr.on("data", (d) => (stderr += d));
const client = new Client({ name: "belmorix-tests", version: "1.0.0" });
await client.connect(transport);
const { server, results } = await runSteps(client, steps);
await client.close();
process.stdout.write(JSON.stringify({ server, results, stderr }));
