import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { readRunArguments } from './run-options.mjs';

describe('./run\'s arguments', () => {
  const cases = [
    { args: [], read: { values: {} } },
    { args: ['--help'], read: { help: true } },
    { args: ['--server-config', 'u', '-h'], read: { help: true } },
    {
      args: ['--server-config=https://c.example/app.json', '--endpoint-key', 'k', '--endpoint-iv', 'v'],
      read: { values: { 'server-config': 'https://c.example/app.json', 'endpoint-key': 'k', 'endpoint-iv': 'v' } },
    },
    { args: ['--verbose'], error: /Unknown option '--verbose'/ },
    { args: ['extra'], error: /Unexpected argument 'extra'/ },
    { args: ['--server-config'], error: /'--server-config <value>' argument missing/ },
    { args: ['--endpoint-key', 'k'], error: /^--endpoint-key and --endpoint-iv go with --server-config$/ },
  ];
  for (const { args, read, error } of cases) {
    it(args.join(' ') || '(none)', () => {
      const result = readRunArguments(args);
      if (error) assert.match(result.error, error);
      else assert.deepEqual(JSON.parse(JSON.stringify(result)), read);
    });
  }
});
