// The typed call of a bridge command: its name, arguments and answer are those of
// contract/commands.json, and an answer that does not fit the contract rejects.
import { answerShapes, namedShapes, type Commands } from './contract';
import { invoke as send } from './core';
import { shapeProblem } from './shape';

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type AnswerOf<K extends CommandName> = Commands[K]['answer'];

// Arguments may be left out when the command requires none of them.
export type ArgsParameter<K extends CommandName> =
  ArgsOf<K> extends Record<string, never>
    ? [args?: ArgsOf<K>]
    : Partial<ArgsOf<K>> extends ArgsOf<K>
      ? [args?: ArgsOf<K>]
      : [args: ArgsOf<K>];

function fitsAnswer<K extends CommandName>(
  name: K,
  answer: unknown,
  problems: string[],
): answer is AnswerOf<K> {
  const problem = shapeProblem(answer, answerShapes[name], namedShapes);
  if (problem !== null) problems.push(problem);
  return problem === null;
}

// Rejects with the host's failure text, or with "Unexpected answer to <name>: <what is wrong>".
export function invoke<K extends CommandName>(
  name: K,
  ...[args]: ArgsParameter<K>
): Promise<AnswerOf<K>> {
  return send(name, args ?? {}).then((answer) => {
    const problems: string[] = [];
    if (fitsAnswer(name, answer, problems)) return answer;
    return Promise.reject(`Unexpected answer to ${name}: ${problems.join('; ')}`);
  });
}

// The same for a caller that reads an answer that does not fit its own way: `misfit` gets the
// answer as it came, and what it gives or throws stands for the answer.
export function invokeReading<K extends CommandName>(
  name: K,
  args: ArgsOf<K>,
  misfit: (answer: unknown) => AnswerOf<K>,
): Promise<AnswerOf<K>> {
  return send(name, args).then((answer) =>
    fitsAnswer(name, answer, []) ? answer : misfit(answer),
  );
}
