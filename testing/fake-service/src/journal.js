// Every request the service receives (control calls aside), as the client
// sent it, plus what the service found wrong with it and what it answered.
export class Journal {
  #entries = [];
  #seq = 0;

  constructor(limit = 5000) {
    this.limit = limit;
  }

  add(entry) {
    const recorded = { seq: ++this.#seq, ...entry };
    this.#entries.push(recorded);
    if (this.#entries.length > this.limit) this.#entries.shift();
    return recorded;
  }

  // Filters: since (seq, exclusive), path (exact), prefix, method.
  list({ since, path, prefix, method } = {}) {
    return this.#entries.filter(
      (e) =>
        (since === undefined || e.seq > since) &&
        (path === undefined || e.path === path) &&
        (prefix === undefined || e.path.startsWith(prefix)) &&
        (method === undefined || e.method === method),
    );
  }

  lastSeq() {
    return this.#seq;
  }

  clear() {
    this.#entries = [];
  }
}
