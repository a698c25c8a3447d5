// The service's clock. Every time the service hands out (the `timestamp`
// header, expiry times, order and log times) comes from here, so tests can
// pin it, shift it against the machine's clock or leave the header out.
export class Clock {
  #fixed = null;
  #offset = 0;
  omitHeader = false;

  now() {
    return this.#fixed ?? Date.now() + this.#offset;
  }

  // Accepts {now}, {offsetMs}, {advanceMs}, {real: true}, {omitHeader}.
  set(change) {
    if (change.real) {
      this.#fixed = null;
      this.#offset = 0;
    }
    if (change.now !== undefined) {
      this.#fixed = requireInteger(change.now, 'now');
      this.#offset = 0;
    }
    if (change.offsetMs !== undefined) {
      this.#fixed = null;
      this.#offset = requireInteger(change.offsetMs, 'offsetMs');
    }
    if (change.advanceMs !== undefined) {
      const step = requireInteger(change.advanceMs, 'advanceMs');
      if (this.#fixed !== null) this.#fixed += step;
      else this.#offset += step;
    }
    if (change.omitHeader !== undefined) this.omitHeader = Boolean(change.omitHeader);
  }

  describe() {
    return { now: this.now(), fixed: this.#fixed !== null, offsetMs: this.#offset, omitHeader: this.omitHeader };
  }
}

function requireInteger(value, name) {
  if (!Number.isSafeInteger(value)) throw new TypeError(`${name} must be an integer`);
  return value;
}
