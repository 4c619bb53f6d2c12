// Round trips of one tool call through lockmere-mcp (argv[2]) with the SDK's
// client, argv[3] calls after argv[4] warm-up ones; prints p50 and p99 in ms.
// The call is get_secret of "bench", or vault_status when argv[5] says so.
// With the vault's pid as argv[6] it also prints the CPU time that the vault
// and lockmere-mcp together spend on one call, in microseconds.
// With a keepassxc-cli database, its password, an entry and the entry's
// password as argv[7..10], it also reads that entry with `show` in one
// interactive keepassxc-cli (its database open, so the key derivation and
// the process start are left out as lockmere-mcp's are), the same number of
// times, in short turns with the tool calls so that both meet the machine's
// load alike, and prints that process's CPU time per read.
import { spawn } from "node:child_process";
import { basename } from "node:path";
import { readdirSync, readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [, , command, calls, warmup, tool, vaultPid, kpDb, kpPassword, kpEntry, kpSecret] = process.argv;
// Calls a turn: short enough that a change of the machine's load meets both sides.
const turn = 20;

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

// keepassxc-cli open on the database: show, answered once its prompt is back.
async function openKeepassxc() {
  const proc = spawn("keepassxc-cli", ["open", "-q", kpDb], { stdio: ["pipe", "pipe", "ignore"] });
  const prompt = `${basename(kpDb)}> `;
  let out = "";
  let waiting = null;
  proc.stdout.setEncoding("utf8");
  proc.stdout.on("data", (chunk) => {
    out += chunk;
    if (waiting && out.endsWith(prompt)) {
      const done = waiting;
      waiting = null;
      const said = out;
      out = "";
      done(said);
    }
  });
  const ended = new Promise((_, fail) => proc.on("exit", () => fail(new Error(`keepassxc-cli ended; it wrote ${out}`))));
  ended.catch(() => {});
  const send = (line) => {
    const answer = new Promise((done) => (waiting = done));
    proc.stdin.write(`${line}\n`);
    return Promise.race([answer, ended]);
  };
  // The password is read on its own: the prompt says the database is open.
  await send(kpPassword);
  const show = async () => {
    const said = await send(`show -a Password ${kpEntry}`);
    if (!said.includes(kpSecret)) throw new Error(`keepassxc-cli answered ${said}`);
  };
  await show(); // one read before the count, as the lockmere side warms up too
  return { pid: proc.pid, show, close: () => proc.stdin.end("exit\n") };
}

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
const keepassxc = kpDb ? await openKeepassxc() : null;
const times = [];
let cpuSpent = 0;
let kpSpent = 0;
for (let done = 0; done < Number(calls); ) {
  const count = Math.min(turn, Number(calls) - done);
  const cpuStart = serversCpu();
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    const result = await client.callTool(args);
    // The first call of a turn, after keepassxc-cli had the machine, is no round trip's like.
    if (!keepassxc || i > 0) times.push(performance.now() - start);
    if (result.content[0].text.startsWith("Error")) throw new Error(result.content[0].text);
  }
  cpuSpent += serversCpu() - cpuStart;
  if (keepassxc) {
    const kpStart = cpuNs(keepassxc.pid);
    for (let i = 0; i < count; i++) await keepassxc.show();
    kpSpent += cpuNs(keepassxc.pid) - kpStart;
  }
  done += count;
}
keepassxc?.close();
await client.close();
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(3);
console.log(`p50 ${at(0.5)}`);
console.log(`p99 ${at(0.99)}`);
if (vaultPid) console.log(`cpu_us ${(cpuSpent / Number(calls) / 1000).toFixed(1)}`);
if (keepassxc) console.log(`kp_cpu_us ${(kpSpent / Number(calls) / 1000).toFixed(1)}`);
