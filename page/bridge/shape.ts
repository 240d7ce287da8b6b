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

// What is wrong where: the keys and indexes leading to it, innermost first, and what it is. The
// path is written out only for a value that does not fit, so a fitting answer of thousands of
// records costs no text at all.
interface Misfit {
  readonly at: (string | number)[];
  readonly text: string;
}

type Check = (value: unknown) => Misfit | null;

const misfit = (text: string): Misfit => ({ at: [], text });
const expected = (what: string, value: unknown): Misfit =>
  misfit(`expected ${what}, found ${shown(value)}`);

function within(found: Misfit, step: string | number): Misfit {
  found.at.push(step);
  return found;
}

// Where and how `value` does not fit `shape`, or null when it fits.
export function shapeProblem(
  value: unknown,
  shape: Shape,
  named: NamedShapes,
  where = 'answer',
): string | null {
  const found = checkOf(shape, named)(value);
  if (found === null) return null;
  const path = found.at
    .reverse()
    .map((step) => `/${step}`)
    .join('');
  return `${where}${path}: ${found.text}`;
}

// Each shape is turned into its check once, so that a long list of records is checked without
// looking at its shape again for every record. Shapes that are objects are held weakly.
const plainChecks = new Map<string, Check>();
const checks = new WeakMap<NamedShapes, WeakMap<object, Check>>();

function checkOf(shape: Shape, named: NamedShapes): Check {
  if (typeof shape === 'string') {
    let check = plainChecks.get(shape);
    if (!check) {
      check = compile(shape, named);
      plainChecks.set(shape, check);
    }
    return check;
  }
  let made = checks.get(named);
  if (!made) {
    made = new WeakMap();
    checks.set(named, made);
  }
  let check = made.get(shape);
  if (!check) {
    check = compile(shape, named);
    made.set(shape, check);
  }
  return check;
}

function compile(shape: Shape, named: NamedShapes): Check {
  switch (shape) {
    case 'json':
      return () => null;
    case 'never':
      return (value) => expected('no answer at all', value);
    case 'null':
      return (value) => (value === null ? null : expected('null', value));
    case 'boolean':
      return (value) => (typeof value === 'boolean' ? null : expected('a boolean', value));
    case 'string':
      return (value) => (typeof value === 'string' ? null : expected('a string', value));
    case 'integer':
      return (value) => (Number.isInteger(value) ? null : expected('an integer', value));
  }
  if ('ref' in shape) {
    const target = named[shape.ref];
    if (!target) return () => misfit(`no shape ${shape.ref}`);
    // Looked up when first run, since a named shape may hold itself.
    let resolved: Check | undefined;
    return (value) => (resolved ??= checkOf(target, named))(value);
  }
  if ('string' in shape) {
    const least = shape.string.minLength;
    return (value) => {
      if (typeof value !== 'string') return expected('a string', value);
      return outside(value.length, least) ? expected('a longer text', value) : null;
    };
  }
  if ('integer' in shape) {
    const { min, max } = shape.integer;
    return (value) => {
      if (typeof value !== 'number' || !Number.isInteger(value)) {
        return expected('an integer', value);
      }
      return outside(value, min, max) ? expected('an integer in bounds', value) : null;
    };
  }
  if ('enum' in shape) {
    const choices = shape.enum;
    const what = `one of ${choices.join(', ')}`;
    return (value) =>
      typeof value === 'string' && choices.includes(value) ? null : expected(what, value);
  }
  if ('nullable' in shape) {
    const inner = checkOf(shape.nullable, named);
    return (value) => (value === null ? null : inner(value));
  }
  if ('optional' in shape) return checkOf(shape.optional, named);
  if ('anyOf' in shape) {
    const options = shape.anyOf.map((option) => checkOf(option, named));
    return (value) =>
      options.some((option) => option(value) === null)
        ? null
        : expected('another kind of value', value);
  }
  if ('array' in shape) {
    const item = checkOf(shape.array, named);
    const { min, max } = shape;
    return (value) => {
      if (!Array.isArray(value)) return expected('a list', value);
      if (outside(value.length, min, max)) return expected('a list of another length', value);
      for (let at = 0; at < value.length; at += 1) {
        const found = item(value[at]);
        if (found !== null) return within(found, at);
      }
      return null;
    };
  }
  if ('tuple' in shape) {
    const items = shape.tuple.map((item) => checkOf(item, named));
    return (value) => {
      if (!Array.isArray(value) || value.length !== items.length) {
        return expected(`a list of ${items.length}`, value);
      }
      for (let at = 0; at < items.length; at += 1) {
        const found = items[at]?.(value[at]) ?? null;
        if (found !== null) return within(found, at);
      }
      return null;
    };
  }
  return compileObject(shape.object, named);
}

function compileObject(keys: { readonly [key: string]: Shape }, named: NamedShapes): Check {
  const fields = Object.entries(keys).map(([key, shape]) => ({
    key,
    optional: typeof shape === 'object' && 'optional' in shape,
    check: checkOf(shape, named),
  }));
  return (value) => {
    if (!isObject(value)) return expected('an object', value);
    for (const { key, optional, check } of fields) {
      if (!Object.hasOwn(value, key)) {
        if (optional) continue;
        return misfit(`\`${key}\` is missing`);
      }
      const found = check(value[key]);
      if (found !== null) return within(found, key);
    }
    for (const key in value) {
      if (Object.hasOwn(value, key) && !Object.hasOwn(keys, key)) {
        return misfit(`\`${key}\` is not in the contract`);
      }
    }
    return null;
  };
}
