// The memory server answers a failure with a body {"error": text}, and the app's commands pass that
// body through as their result; a page that reads such a body as the answer it asked for shows a
// failure as a success. Here it is the failure it is.

// The text of an error body; null for any other answer.
export function errorOf(reply: unknown): string | null {
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) return null;
  const error = (reply as { error?: unknown }).error;
  return typeof error === 'string' ? error : null;
}

// The command's answer, rejected with the body's text when it is an error body.
export async function served<T>(reply: Promise<T>): Promise<T> {
  const value = await reply;
  const error = errorOf(value);
  if (error !== null) throw error;
  return value;
}
