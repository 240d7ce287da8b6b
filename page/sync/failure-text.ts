// Bridge commands fail with their text as the rejection value; requests fail with an Error.
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
