// Fault switches: rules that replace (or delay) the service's normal answer
// for matching requests. A rule matches on the path (exact, or a prefix when
// it ends in "*"), optionally on the method and on a subset of the query.
// `times` limits how often it fires; without it the rule stays until cleared.
//
// What a rule does, by its fields (checked in this order):
//   delayMs                 wait before answering (alone: then answer normally)
//   reset: true             drop the connection without an answer
//   status: N, body?        answer with that HTTP status and body text
//   ret: N, msg?, data?     answer the envelope {ret, msg?, data?}; for ret 101
//                           `data` defaults to a newer version record
//   malformed: KIND         not-json | not-object | bad-ret | bad-msg |
//                           bad-data | no-data
//   reply: VALUE            answer VALUE as JSON, whatever it is
//   corrupt: true           (files) serve the file with one byte changed
//   slow: {chunkBytes?, chunkDelayMs?, noLength?}
//                           (files) send the body in chunks with pauses,
//                           without content-length when noLength is set
const KINDS = ['delayMs', 'reset', 'status', 'ret', 'malformed', 'reply', 'corrupt', 'slow'];
const MALFORMED = new Set(['not-json', 'not-object', 'bad-ret', 'bad-msg', 'bad-data', 'no-data']);

export class Faults {
  #rules = [];
  #nextId = 1;

  add(rule) {
    if (typeof rule?.path !== 'string' || !rule.path.startsWith('/') && rule.path !== '*') {
      throw new TypeError('a fault needs a path beginning with "/" (or "*")');
    }
    if (!KINDS.some((k) => rule[k] !== undefined)) {
      throw new TypeError(`a fault needs one of: ${KINDS.join(', ')}`);
    }
    if (rule.malformed !== undefined && !MALFORMED.has(rule.malformed)) {
      throw new TypeError(`unknown malformed kind: ${rule.malformed}`);
    }
    if (rule.times !== undefined && !(Number.isInteger(rule.times) && rule.times > 0)) {
      throw new TypeError('times must be a positive integer');
    }
    const stored = { id: this.#nextId++, ...rule };
    this.#rules.push(stored);
    return stored;
  }

  // The first matching rule, counted as used.
  take(method, path, query) {
    const index = this.#rules.findIndex((r) => matches(r, method, path, query));
    if (index < 0) return undefined;
    const rule = this.#rules[index];
    if (rule.times !== undefined) {
      rule.times -= 1;
      if (rule.times === 0) this.#rules.splice(index, 1);
    }
    return rule;
  }

  remove(id) {
    const before = this.#rules.length;
    this.#rules = this.#rules.filter((r) => r.id !== id);
    return this.#rules.length !== before;
  }

  list() {
    return this.#rules.map((r) => ({ ...r }));
  }

  clear() {
    this.#rules = [];
  }
}

function matches(rule, method, path, query) {
  if (rule.method !== undefined && rule.method.toUpperCase() !== method) return false;
  if (rule.path !== '*') {
    if (rule.path.endsWith('*')) {
      if (!path.startsWith(rule.path.slice(0, -1))) return false;
    } else if (rule.path !== path) {
      return false;
    }
  }
  if (rule.query) {
    for (const [key, value] of Object.entries(rule.query)) {
      if (query[key] !== String(value)) return false;
    }
  }
  return true;
}
