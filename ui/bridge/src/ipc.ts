// Commands over HTTP: POST /ipc/<command> with the window's token. Failures reject with a text,
// never an Error object: a command's own error text exactly as the application gave it (HTTP 400),
// or a sentence that says what went wrong on the way.

export type InvokeArgs = Record<string, unknown>;
export type Invoke = <T = unknown>(command: string, args?: InvokeArgs) => Promise<T>;

// An application's commands as the page may call them: each command's arguments (left out for a
// command that takes none) and its result. Typed through it, a misspelt command or a wrong
// argument fails to compile rather than answering an error at run time.
export interface CommandSpec {
  args?: InvokeArgs;
  result: unknown;
}
export type TypedInvoke<Commands extends Record<keyof Commands, CommandSpec>> = <K extends keyof Commands & string>(
  command: K,
  ...args: Commands[K] extends { args: infer A } ? [args: A] : []
) => Promise<Commands[K]['result']>;

export const typedInvoke =
  <Commands extends Record<keyof Commands, CommandSpec>>(invoke: Invoke): TypedInvoke<Commands> =>
  (command, ...args) =>
    invoke(command, args[0] as InvokeArgs | undefined);

export const noTokenText = 'no bridge token: open the page at the address the application prints';

function errorField(body: unknown): string | null {
  if (typeof body === 'object' && body !== null && 'error' in body) {
    const error = (body as { error: unknown }).error;
    if (typeof error === 'string') return error;
  }
  return null;
}

export function makeInvoke(origin: string, token: string | null): Invoke {
  return async <T>(command: string, args: InvokeArgs = {}): Promise<T> => {
    if (token === null) throw noTokenText;
    let response: Response;
    let text: string;
    try {
      response = await fetch(new URL(`/ipc/${encodeURIComponent(command)}`, origin), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify(args),
      });
      text = await response.text();
    } catch (e) {
      throw `command ${command}: the application did not answer (${String(e)})`;
    }
    let body: unknown;
    try {
      body = text === '' ? null : JSON.parse(text);
    } catch {
      throw `command ${command}: unreadable answer (HTTP ${response.status})`;
    }
    if (response.ok) return body as T;
    const error = errorField(body);
    if (response.status === 400 && error !== null) throw error;
    throw `command ${command} failed: HTTP ${response.status}${error === null ? '' : `: ${error}`}`;
  };
}
