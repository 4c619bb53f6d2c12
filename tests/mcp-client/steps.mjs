// The steps both drivers take with the SDK's client: read from standard
// input as a JSON list of {"op": "list"} or {"op": "call", "name": ...,
// "arguments": ...}, one result per step (an error as {error: {code,
// message}}), and what the server said about itself.
export async function readSteps() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return JSON.parse(Buffer.concat(chunks).toString("utf8"));
}

export async function runSteps(client, steps) {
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
  return { server, results };
}
