// How far a build of the installed client is, read from its output as it grows: the step
// scripts/build-installation announced last ("build-installation: step 2 of 2, ...") and the
// native build tool's count of its own steps, "[done/all]" at the head of each line.

export class BuildOutputReader {
  #partial = '';
  step = undefined;
  done = undefined;
  total = undefined;

  /** Takes the next piece of the output; a line is read once it is complete. */
  feed(text) {
    const lines = (this.#partial + text).split('\n');
    this.#partial = lines.pop();
    for (const line of lines) this.#read(line);
  }

  #read(line) {
    const step = line.match(/^build-installation: (.*)$/);
    if (step) {
      this.step = step[1];
      this.done = this.total = undefined;
      return;
    }
    const counter = line.match(/^\[(\d+)\/(\d+)\] /);
    if (counter) [this.done, this.total] = [Number(counter[1]), Number(counter[2])];
  }
}

/**
 * Seconds left at the pace of the native steps so far (secondsCounting since the native build
 * tool's first count of this step), or undefined while too few are done to tell.
 */
export function secondsLeft({ done, total }, secondsCounting) {
  if (!(done >= 3 && total > done && secondsCounting >= 10)) return undefined;
  return (secondsCounting * (total - done)) / done;
}

export function duration(seconds) {
  const whole = Math.round(seconds);
  return whole < 60 ? `${whole}s` : `${Math.floor(whole / 60)}m${String(whole % 60).padStart(2, '0')}s`;
}

function leftText(seconds) {
  if (seconds < 60) return 'under a minute left';
  return `about ${Math.round(seconds / 60)} min left`;
}

/** The line a terminal shows: the step, the native steps done, the time so far and what is left. */
export function progressLine(reader, secondsSoFar, secondsCounting) {
  const parts = [`run: building the client: ${reader.step ?? 'starting'}`];
  if (reader.total !== undefined) parts.push(`[${reader.done}/${reader.total}]`);
  parts.push(duration(secondsSoFar));
  const left = secondsLeft(reader, secondsCounting);
  return `${parts.join(' ')}${left === undefined ? '' : `, ${leftText(left)}`}`;
}
