// The shapes of contract/commands.json, and the check of a value against one. Objects hold the
// keys their shape gives and no others; an optional key may be absent, not null.
export type Shape =
  | 'string'
  | 'integer'
  | 'boolean'
  | 'null'
  | 'json'
  | 'never'
  | { readonly string: { readonly minLength?: number } }
  | { readonly integer: { readonly min?: number; readonly max?: number } }
  | { readonly enum: readonly string[] }
  | { readonly array: Shape; readonly min?: number; readonly max?: number }
  | { readonly tuple: readonly Shape[] }
  | { readonly object: { readonly [key: string]: Shape } }
  | { readonly optional: Shape }
  | { readonly nullable: Shape }
  | { readonly anyOf: readonly Shape[] }
  | { readonly ref: string };

export type NamedShapes = { readonly [name: string]: Shape };

const SHOWN_CHARACTERS = 60;

function shown(value: unknown): string {
  const text = value === undefined ? 'nothing' : JSON.stringify(value);
  return text.length > SHOWN_CHARACTERS ? `${text.slice(0, SHOWN_CHARACTERS)}…` : text;
}

function isObject(value: unknown): value is { readonly [key: string]: unknown } {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function outside(value: number, least?: number, most?: number): boolean {
  return (least !== undefined && value < least) || (most !== undefined && value > most);
}

// Where and how `value` does not fit `shape`, or null when it fits.
export function shapeProblem(
  value: unknown,
  shape: Shape,
  named: NamedShapes,
  where = 'answer',
): string | null {
  const expected = (what: string) => `${where}: expected ${what}, found ${shown(value)}`;
  switch (shape) {
    case 'json':
      return null;
    case 'never':
      return expected('no answer at all');
    case 'null':
      return value === null ? null : expected('null');
    case 'boolean':
      return typeof value === 'boolean' ? null : expected('a boolean');
    case 'string':
      return typeof value === 'string' ? null : expected('a string');
    case 'integer':
      return Number.isInteger(value) ? null : expected('an integer');
  }
  if ('ref' in shape) {
    const target = named[shape.ref];
    return target ? shapeProblem(value, target, named, where) : `${where}: no shape ${shape.ref}`;
  }
  if ('string' in shape) {
    if (typeof value !== 'string') return expected('a string');
    return outside(value.length, shape.string.minLength) ? expected('a longer text') : null;
  }
  if ('integer' in shape) {
    if (typeof value !== 'number' || !Number.isInteger(value)) return expected('an integer');
    return outside(value, shape.integer.min, shape.integer.max)
      ? expected('an integer in bounds')
      : null;
  }
  if ('enum' in shape) {
    return typeof value === 'string' && shape.enum.includes(value)
      ? null
      : expected(`one of ${shape.enum.join(', ')}`);
  }
  if ('nullable' in shape) {
    return value === null ? null : shapeProblem(value, shape.nullable, named, where);
  }
  if ('optional' in shape) return shapeProblem(value, shape.optional, named, where);
  if ('anyOf' in shape) {
    const fits = shape.anyOf.some((option) => shapeProblem(value, option, named, where) === null);
    return fits ? null : expected('another kind of value');
  }
  if ('array' in shape) {
    if (!Array.isArray(value)) return expected('a list');
    if (outside(value.length, shape.min, shape.max)) return expected('a list of another length');
    return firstProblem(value, (item, at) =>
      shapeProblem(item, shape.array, named, `${where}/${at}`),
    );
  }
  if ('tuple' in shape) {
    if (!Array.isArray(value) || value.length !== shape.tuple.length) {
      return expected(`a list of ${shape.tuple.length}`);
    }
    return firstProblem(shape.tuple, (item, at) =>
      shapeProblem(value[at], item, named, `${where}/${at}`),
    );
  }
  return objectProblem(value, shape.object, named, where);
}

function firstProblem<T>(
  items: readonly T[],
  problemOf: (item: T, at: number) => string | null,
): string | null {
  for (const [at, item] of items.entries()) {
    const problem = problemOf(item, at);
    if (problem !== null) return problem;
  }
  return null;
}

function objectProblem(
  value: unknown,
  keys: { readonly [key: string]: Shape },
  named: NamedShapes,
  where: string,
): string | null {
  if (!isObject(value)) return `${where}: expected an object, found ${shown(value)}`;
  for (const [key, shape] of Object.entries(keys)) {
    if (!Object.hasOwn(value, key)) {
      if (typeof shape === 'object' && 'optional' in shape) continue;
      return `${where}: \`${key}\` is missing`;
    }
    const problem = shapeProblem(value[key], shape, named, `${where}/${key}`);
    if (problem !== null) return problem;
  }
  const extra = Object.keys(value).find((key) => !Object.hasOwn(keys, key));
  return extra === undefined ? null : `${where}: \`${extra}\` is not in the contract`;
}
