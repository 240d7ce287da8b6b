// Writes page/bridge/contract.ts from contract/commands.json: the argument and answer types of
// every bridge command, and the answer shapes the page checks each answer against.
//   node tools/contract-module.mjs          writes it
//   node tools/contract-module.mjs --check  fails when the written one differs
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import * as prettier from 'prettier';

const root = fileURLToPath(new URL('..', import.meta.url));
export const contractFile = `${root}contract/commands.json`;
export const moduleFile = `${root}page/bridge/contract.ts`;

const PLAIN = new Map([
  ['string', 'string'],
  ['integer', 'number'],
  ['boolean', 'boolean'],
  ['null', 'null'],
  ['json', 'Json'],
  ['never', 'never'],
]);

const IDENTIFIER = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

function fail(where, text) {
  throw new Error(`${where}: ${text}`);
}

// The one key that says what an object shape is.
function kindOf(shape, where) {
  if (typeof shape === 'string') {
    if (!PLAIN.has(shape)) fail(where, `unknown shape "${shape}"`);
    return shape;
  }
  const kinds = ['string', 'integer', 'enum', 'array', 'tuple', 'object'];
  const wrappers = ['optional', 'nullable', 'anyOf', 'ref'];
  const found = [...kinds, ...wrappers].filter((kind) => shape !== null && kind in shape);
  if (found.length !== 1) fail(where, `not a shape: ${JSON.stringify(shape)}`);
  return found[0];
}

function keyText(key) {
  return IDENTIFIER.test(key) ? key : JSON.stringify(key);
}

function union(types) {
  return types.length === 1 ? types[0] : types.join(' | ');
}

// The TypeScript type of a shape; `types` holds the named ones.
function typeOf(shape, types, where) {
  const kind = kindOf(shape, where);
  switch (kind) {
    case 'string':
    case 'integer':
      return typeof shape === 'string' ? PLAIN.get(shape) : PLAIN.get(kind);
    case 'boolean':
    case 'null':
    case 'json':
    case 'never':
      return PLAIN.get(kind);
    case 'enum':
      return union(shape.enum.map((choice) => `'${choice}'`));
    case 'array': {
      const item = typeOf(shape.array, types, `${where}[]`);
      return /[|&]/.test(item) ? `(${item})[]` : `${item}[]`;
    }
    case 'tuple':
      return `[${shape.tuple.map((item, at) => typeOf(item, types, `${where}[${at}]`)).join(', ')}]`;
    case 'object':
      return objectType(shape.object, types, where);
    case 'optional':
      return fail(where, 'optional only marks a key of an object');
    case 'nullable':
      return `${typeOf(shape.nullable, types, where)} | null`;
    case 'anyOf':
      return union(shape.anyOf.map((option, at) => typeOf(option, types, `${where}|${at}`)));
    case 'ref':
      if (!(shape.ref in types)) fail(where, `no type named ${shape.ref}`);
      return shape.ref;
  }
  return fail(where, `unknown shape ${JSON.stringify(shape)}`);
}

function objectType(keys, types, where) {
  const fields = Object.entries(keys).map(([key, shape]) => {
    const optional = typeof shape === 'object' && shape !== null && 'optional' in shape;
    const inner = optional ? shape.optional : shape;
    return `${keyText(key)}${optional ? '?' : ''}: ${typeOf(inner, types, `${where}.${key}`)};`;
  });
  return fields.length === 0 ? 'Record<string, never>' : `{ ${fields.join(' ')} }`;
}

// The shape as the page's guard reads it: the file's own form, with nothing but shapes in it.
function shapeLiteral(shape) {
  return JSON.stringify(shape);
}

function declaration(name, shape, types) {
  const type = typeOf(shape, types, name);
  return kindOf(shape, name) === 'object'
    ? `export interface ${name} ${type}`
    : `export type ${name} = ${type};`;
}

export function moduleText(contract) {
  const types = contract.types ?? {};
  const commands = { ...contract.program, ...contract.platform };
  const lines = [
    '// Generated from contract/commands.json by tools/contract-module.mjs (`npm run contract`);',
    '// the page build fails while this file differs from what the contract gives.',
    "import type { Shape } from './shape';",
    '',
    'export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };',
    '',
  ];
  for (const [name, shape] of Object.entries(types)) {
    lines.push(declaration(name, shape, types), '');
  }
  lines.push('export interface Commands {');
  for (const [name, entry] of Object.entries(commands)) {
    const args = objectType(entry.args, types, `${name} args`);
    const answer = typeOf(entry.answer, types, `${name} answer`);
    lines.push(`${keyText(name)}: { args: ${args}; answer: ${answer} };`);
  }
  lines.push('}', '');
  lines.push('export const namedShapes: { readonly [name: string]: Shape } = {');
  for (const [name, shape] of Object.entries(types)) {
    lines.push(`${keyText(name)}: ${shapeLiteral(shape)},`);
  }
  lines.push('};', '');
  lines.push('export const answerShapes: { readonly [K in keyof Commands]: Shape } = {');
  for (const [name, entry] of Object.entries(commands)) {
    lines.push(`${keyText(name)}: ${shapeLiteral(entry.answer)},`);
  }
  lines.push('};');
  return lines.join('\n');
}

export async function formattedModule() {
  const contract = JSON.parse(readFileSync(contractFile, 'utf8'));
  const options = await prettier.resolveConfig(moduleFile);
  return prettier.format(moduleText(contract), { ...options, filepath: moduleFile });
}

async function main() {
  const expected = await formattedModule();
  if (process.argv.includes('--check')) {
    let written = '';
    try {
      written = readFileSync(moduleFile, 'utf8');
    } catch {
      // Missing counts as different.
    }
    if (written !== expected) {
      console.error(
        'page/bridge/contract.ts differs from contract/commands.json: run `npm run contract`',
      );
      process.exit(1);
    }
    return;
  }
  writeFileSync(moduleFile, expected);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
