import { describe, expect, it } from 'vitest';
import { shapeProblem, type NamedShapes, type Shape } from './shape';

const named: NamedShapes = {
  Point: { object: { x: 'integer', y: 'integer' } },
  Tree: { object: { name: 'string', children: { array: { ref: 'Tree' } } } },
};

describe('shapeProblem', () => {
  const cases: [string, Shape, unknown, string | null][] = [
    ['a text', 'string', 'a', null],
    ['a number for a text', 'string', 1, 'answer: expected a string, found 1'],
    [
      'an empty text below its least length',
      { string: { minLength: 1 } },
      '',
      'answer: expected a longer text, found ""',
    ],
    ['a negative integer', 'integer', -3, null],
    ['a fraction for an integer', 'integer', 1.5, 'answer: expected an integer, found 1.5'],
    [
      'an integer past its bound',
      { integer: { min: 1, max: 8 } },
      9,
      'answer: expected an integer in bounds, found 9',
    ],
    ['null for a boolean', 'boolean', null, 'answer: expected a boolean, found null'],
    ['false for null', 'null', false, 'answer: expected null, found false'],
    ['anything for JSON', 'json', { any: [1] }, null],
    [
      'any answer of a call that never succeeds',
      'never',
      null,
      'answer: expected no answer at all, found null',
    ],
    ['one of the choices', { enum: ['a', 'b'] }, 'b', null],
    ['none of the choices', { enum: ['a', 'b'] }, 'c', 'answer: expected one of a, b, found "c"'],
    ['a list of integers', { array: 'integer' }, [1, 2], null],
    [
      'a list with a text in it',
      { array: 'integer' },
      [1, '2'],
      'answer/1: expected an integer, found "2"',
    ],
    [
      'a list too short',
      { array: 'string', min: 1 },
      [],
      'answer: expected a list of another length, found []',
    ],
    ['a pair', { tuple: ['string', 'json'] }, ['k', null], null],
    [
      'half a pair',
      { tuple: ['string', 'json'] },
      ['k'],
      'answer: expected a list of 2, found ["k"]',
    ],
    ['a named shape', { ref: 'Point' }, { x: 1, y: 2 }, null],
    ['a key missing', { ref: 'Point' }, { x: 1 }, 'answer: `y` is missing'],
    [
      'a key of the prototype only',
      { ref: 'Point' },
      { x: 1, toString: 2 },
      'answer: `y` is missing',
    ],
    [
      'a key too many',
      { ref: 'Point' },
      { x: 1, y: 2, z: 3 },
      'answer: `z` is not in the contract',
    ],
    [
      'a nested value',
      { object: { p: { ref: 'Point' } } },
      { p: { x: 1, y: true } },
      'answer/p/y: expected an integer, found true',
    ],
    ['a list for an object', { ref: 'Point' }, [1, 2], 'answer: expected an object, found [1,2]'],
    ['an optional key left out', { object: { a: { optional: 'string' } } }, {}, null],
    [
      'an optional key that is null',
      { object: { a: { optional: 'string' } } },
      { a: null },
      'answer/a: expected a string, found null',
    ],
    ['null where allowed', { nullable: 'string' }, null, null],
    ['one of several kinds', { anyOf: ['string', { array: 'string' }] }, ['a'], null],
    [
      'none of several kinds',
      { anyOf: ['string', { array: 'string' }] },
      3,
      'answer: expected another kind of value, found 3',
    ],
    ['an unknown name', { ref: 'Nowhere' }, 1, 'answer: no shape Nowhere'],
    [
      'a shape that holds itself, deep down',
      { ref: 'Tree' },
      {
        name: 'a',
        children: [
          { name: 'b', children: [] },
          { name: 'c', children: [{}] },
        ],
      },
      'answer/children/1/children/0: `name` is missing',
    ],
    ['nothing at all', 'string', undefined, 'answer: expected a string, found nothing'],
    [
      'a long value, cut short',
      'integer',
      'x'.repeat(100),
      `answer: expected an integer, found "${'x'.repeat(59)}…`,
    ],
  ];
  it.each(cases)('%s', (_what, shape, value, problem) => {
    expect(shapeProblem(value, shape, named)).toBe(problem);
  });

  it('tells the same misfit the same way each time it is checked', () => {
    const shape: Shape = { array: { ref: 'Point' } };
    const value = [{ x: 1, y: 2 }, { x: 1 }];
    for (let round = 0; round < 3; round += 1) {
      expect(shapeProblem(value, shape, named)).toBe('answer/1: `y` is missing');
      expect(shapeProblem(value, shape, named, 'news')).toBe('news/1: `y` is missing');
    }
  });
});
