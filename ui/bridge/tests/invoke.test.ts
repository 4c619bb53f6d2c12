import { afterAll, beforeAll, describe, expect, expectTypeOf, it } from 'vitest';
import { createBridge } from '../src/bridge.ts';
import { noTokenText, typedInvoke } from '../src/ipc.ts';
import { FakeBridge, fails, ok, type Reply } from './server.ts';

let server: FakeBridge;
beforeAll(async () => {
  server = await new FakeBridge('tok3n').start();
});
afterAll(() => server.stop());

describe('invoke', () => {
  const cases: { name: string; command: string; reply?: Reply; token?: string | null; outcome: { value: unknown } | { error: string } }[] = [
    { name: 'a JSON result', command: 'plugin:app|version', reply: ok('0.1.0'), outcome: { value: '0.1.0' } },
    { name: 'a null result', command: 'tick', reply: ok(null), outcome: { value: null } },
    { name: 'a name with URL syntax in it', command: 'a/b?c#d %e', reply: ok({ n: 1 }), outcome: { value: { n: 1 } } },
    {
      name: "the command's error text, unchanged",
      command: 'plugin:window|set_size',
      reply: fails('Command plugin:window|set_size not allowed by ACL'),
      outcome: { error: 'Command plugin:window|set_size not allowed by ACL' },
    },
    {
      name: 'a refused token',
      command: 'echo',
      token: 'other',
      outcome: { error: 'command echo failed: HTTP 401: missing or unknown bridge token' },
    },
    {
      name: 'a failure that is not a command error',
      command: 'echo',
      reply: { status: 500, body: '{"error":"boom"}' },
      outcome: { error: 'command echo failed: HTTP 500: boom' },
    },
    {
      name: 'an answer that is not JSON',
      command: 'echo',
      reply: { status: 502, body: '<html>bad gateway</html>' },
      outcome: { error: 'command echo: unreadable answer (HTTP 502)' },
    },
    { name: 'no token at all, without a request', command: 'never-sent', token: null, outcome: { error: noTokenText } },
  ];

  it.each(cases)('$name', async ({ command, reply, token = 'tok3n', outcome }) => {
    if (reply) server.commands.set(command, () => reply);
    const before = server.calls.length;
    const call = createBridge({ origin: server.origin, token }).invoke(command, { text: 'hé', list: [1, null] });
    if ('value' in outcome) await expect(call).resolves.toEqual(outcome.value);
    else await expect(call).rejects.toBe(outcome.error);
    const sent = server.calls.slice(before);
    if (token === 'tok3n') {
      expect(sent).toEqual([{ command, args: { text: 'hé', list: [1, null] }, contentType: 'application/json' }]);
    } else {
      expect(sent).toEqual([]);
    }
  });

  it('sends an empty object when given no arguments', async () => {
    server.commands.set('noargs', () => ok(true));
    await createBridge({ origin: server.origin, token: 'tok3n' }).invoke('noargs');
    expect(server.calls.at(-1)?.args).toEqual({});
  });

  it('rejects with a text when the application is not there', async () => {
    const gone = await new FakeBridge('t').start();
    const origin = gone.origin;
    await gone.stop();
    const error = await createBridge({ origin, token: 't' }).invoke('echo').catch((e: unknown) => e);
    expect(typeof error).toBe('string');
    expect(error).toMatch(/^command echo: the application did not answer/);
  });
});

describe('typed invoke', () => {
  interface Commands {
    echo: { args: { text: string }; result: string };
    tick: { result: null };
  }

  it('sends what the command map allows and answers its result type', async () => {
    server.commands.set('echo', (args) => ok((args as { text: string }).text));
    server.commands.set('tick', () => ok(null));
    const invoke = typedInvoke<Commands>(createBridge({ origin: server.origin, token: 'tok3n' }).invoke);
    const echoed = invoke('echo', { text: 'hé' });
    expectTypeOf(echoed).resolves.toEqualTypeOf<string>();
    await expect(echoed).resolves.toBe('hé');
    await expect(invoke('tick')).resolves.toBeNull();
    expect(server.calls.slice(-2).map(({ command, args }) => ({ command, args }))).toEqual([
      { command: 'echo', args: { text: 'hé' } },
      { command: 'tick', args: {} },
    ]);
  });

  it('turns a misspelt command or a wrong argument into a compile error', () => {
    // Never called: only the type checker reads these.
    const misuse = (invoke: ReturnType<typeof typedInvoke<Commands>>) => {
      // @ts-expect-error a command the map does not have
      void invoke('ehco', { text: 'x' });
      // @ts-expect-error a missing argument
      void invoke('echo');
      // @ts-expect-error an argument of the wrong type
      void invoke('echo', { text: 1 });
      // @ts-expect-error an argument the command does not take
      void invoke('echo', { text: 'x', extra: true });
      // @ts-expect-error arguments to a command that takes none
      void invoke('tick', { text: 'x' });
    };
    expect(misuse).toBeTypeOf('function');
  });
});
