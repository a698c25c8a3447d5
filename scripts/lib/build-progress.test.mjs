import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { BuildOutputReader, progressLine, secondsLeft } from './build-progress.mjs';

const output = [
  'build-installation: step 1 of 2, web UI: type check, then bundle',
  'vite v5 building for production...',
  'build-installation: step 2 of 2, program, core and installation',
  '[0/2] Re-checking globbed directories...',
  '[12/199] Building CXX object src/runtime/CMakeFiles/morvane_runtime.dir/pool.cpp.o',
  'src/x.cpp:3: warning: text with [1/2] inside',
  '[40/199] Building CXX object src/text/CMakeFiles/morvane_text.dir/utf8.cpp.o',
  '',
].join('\n');

describe('reading a build\'s output', () => {
  it('follows the last step and the native counter, whatever the pieces the output comes in', () => {
    for (const size of [1, 7, output.length]) {
      const reader = new BuildOutputReader();
      for (let at = 0; at < output.length; at += size) reader.feed(output.slice(at, at + size));
      assert.deepEqual([reader.step, reader.done, reader.total], ['step 2 of 2, program, core and installation', 40, 199], `pieces of ${size}`);
    }
  });

  it('reads a line only once it is complete, and forgets the counter of an earlier step', () => {
    const reader = new BuildOutputReader();
    reader.feed('[5/10] a\n[6/1');
    assert.deepEqual([reader.done, reader.total], [5, 10]);
    reader.feed('0] b\nbuild-installation: step 2 of 2, program\n');
    assert.deepEqual([reader.step, reader.done, reader.total], ['step 2 of 2, program', undefined, undefined]);
  });
});

describe('the time left', () => {
  const cases = [
    { name: 'at the pace so far', progress: { done: 40, total: 200 }, seconds: 100, left: 400 },
    { name: 'not while too few steps are done', progress: { done: 2, total: 200 }, seconds: 100, left: undefined },
    { name: 'not in the first seconds', progress: { done: 40, total: 200 }, seconds: 5, left: undefined },
    { name: 'not once every step is done', progress: { done: 200, total: 200 }, seconds: 100, left: undefined },
    { name: 'not without a counter', progress: {}, seconds: 100, left: undefined },
  ];
  for (const { name, progress, seconds, left } of cases) {
    it(name, () => assert.equal(secondsLeft(progress, seconds), left));
  }

  it('is shown beside the step, the counter and the time so far', () => {
    const reader = new BuildOutputReader();
    assert.equal(progressLine(reader, 2, 2), 'run: building the client: starting 2s');
    reader.feed(output);
    assert.equal(progressLine(reader, 185, 120), 'run: building the client: step 2 of 2, program, core and installation [40/199] 3m05s, about 8 min left');
    reader.feed('[190/199] Linking\n');
    assert.equal(progressLine(reader, 600, 500), 'run: building the client: step 2 of 2, program, core and installation [190/199] 10m00s, under a minute left');
  });
});
