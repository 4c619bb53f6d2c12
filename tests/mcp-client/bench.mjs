// Round trips of one tool call through lockmere-mcp (argv[2]) with the SDK's
// client, argv[3] calls after argv[4] warm-up ones; prints p50 and p99 in ms.
// The call is get_secret of "bench", or vault_status when argv[5] says so.
// With the vault's pid as argv[6] it also prints the CPU time that the vault
// and lockmere-mcp together spend on one call, in microseconds.
import { readdirSync, readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [, , command, calls, warmup, tool, vaultPid] = process.argv;

// Time on a CPU of every thread of the process, in nanoseconds.
const cpuNs = (pid) => {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      total += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
    } catch {
      // a thread that ended meanwhile
    }
  }
  return total;
};

const client = new Client({ name: "belmorix-bench", version: "1.0.0" });
const transport = new StdioClientTransport({ command, args: [], env: process.env, stderr: "ignore" });
await client.connect(transport);
const servers = vaultPid ? [transport.pid, Number(vaultPid)] : [];
const serversCpu = () => servers.reduce((sum, pid) => sum + cpuNs(pid), 0);
const args =
  tool === "vault_status"
    ? { name: "vault_status", arguments: {} }
    : { name: "get_secret", arguments: { name: "bench", field: "password" } };
for (let i = 0; i < Number(warmup); i++) await client.callTool(args);
const times = [];
const cpuStart = serversCpu();
for (let i = 0; i < Number(calls); i++) {
  const start = performance.now();
  const result = await client.callTool(args);
  times.push(performance.now() - start);
  if (result.content[0].text.startsWith("Error")) throw new Error(result.content[0].text);
}
const cpuSpent = serversCpu() - cpuStart;
await client.close();
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(3);
console.log(`p50 ${at(0.5)}`);
console.log(`p99 ${at(0.99)}`);
if (vaultPid) console.log(`cpu_us ${(cpuSpent / Number(calls) / 1000).toFixed(1)}`);
