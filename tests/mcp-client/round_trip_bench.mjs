// Round trips of one MCP tool call with the SDK's client, argv[5] calls
// after argv[6] warm-up ones; prints p50 and p99 in ms.
// usage: node round_trip_bench.mjs stdio <program> <its argument> <tool call JSON> <calls> <warmup>
//        node round_trip_bench.mjs http <URL of /mcp/> - <tool call JSON> <calls> <warmup>
// The http road reads MCP_TOKEN (the bearer token) and NODE_EXTRA_CA_CERTS
// (the server's certificate) from the environment.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [, , road, target, argument, call, calls, warmup] = process.argv;
const transport =
  road === "stdio"
    ? new StdioClientTransport({ command: target, args: [argument], env: process.env, stderr: "inherit" })
    : new StreamableHTTPClientTransport(new URL(target), {
        requestInit: { headers: { Authorization: `Bearer ${process.env.MCP_TOKEN}` } },
      });
const client = new Client({ name: "belmorix-bench", version: "1.0.0" });
await client.connect(transport);
const args = JSON.parse(call);
const once = async () => {
  const result = await client.callTool(args);
  if (result.isError) throw new Error(JSON.stringify(result.content));
};
for (let i = 0; i < Number(warmup); i++) await once();
const times = [];
for (let i = 0; i < Number(calls); i++) {
  const start = performance.now();
  await once();
  times.push(performance.now() - start);
}
await client.close();
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(3);
console.log(`p50 ${at(0.5)}`);
console.log(`p99 ${at(0.99)}`);
