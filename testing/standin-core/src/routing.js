// The proxies and groups of one loaded configuration: selection, automatic
// choice of url-test groups, and the route of a connection.
import dns from 'node:dns/promises';
import { measureDelay } from './delay.js';
import { DIRECT, REJECT, proxyOutbound } from './outbound.js';
import { matchRules } from './rules.js';
import { log } from './log.js';

const TEST_LIMIT_MS = 5000;

const TYPE_TITLES = { http: 'Http', socks5: 'Socks5', select: 'Selector', 'url-test': 'URLTest' };

export class Router {
  // `previous` hands over selections of select groups that still exist.
  constructor(config, previous = null) {
    this.mode = config.mode;
    this.rules = config.rules;
    this.proxies = new Map(config.proxies.map((node) => [node.name, proxyOutbound(node)]));
    this.groups = new Map();
    for (const group of config.groups) {
      this.groups.set(group.name, { ...group, now: group.proxies[0], delays: new Map() });
    }
    const globalMembers = ['DIRECT', 'REJECT', ...config.groups.map((g) => g.name), ...config.proxies.map((p) => p.name)];
    this.groups.set('GLOBAL', { name: 'GLOBAL', type: 'select', proxies: globalMembers, now: 'DIRECT', delays: new Map() });
    for (const [name, group] of this.groups) {
      const earlier = previous?.groups.get(name);
      if (group.type === 'select' && earlier?.type === 'select' && group.proxies.includes(earlier.now)) group.now = earlier.now;
    }
    this.timers = [];
    this.closed = false;
  }

  has(name) {
    return name === 'DIRECT' || name === 'REJECT' || this.proxies.has(name) || this.groups.has(name);
  }

  select(groupName, member) {
    const group = this.groups.get(groupName);
    if (!group && !this.has(groupName)) return { status: 404, message: 'Resource not found' };
    if (!group || group.type !== 'select') return { status: 400, message: 'Must be a Selector' };
    if (!group.proxies.includes(member)) return { status: 400, message: 'Selector update error: proxy not exist' };
    group.now = member;
    log.info(`group ${groupName} now uses ${member}`);
    return { status: 204 };
  }

  // The outbound a name stands for, following group choices; `chain` names the hops.
  resolve(name, chain = []) {
    if (name === 'DIRECT') return { outbound: DIRECT, chain: [...chain, name] };
    if (name === 'REJECT') return { outbound: REJECT, chain: [...chain, name] };
    const proxy = this.proxies.get(name);
    if (proxy) return { outbound: proxy, chain: [...chain, name] };
    const group = this.groups.get(name);
    if (!group || chain.includes(name)) return { outbound: REJECT, chain: [...chain, name] };
    return this.resolve(group.now, [...chain, name]);
  }

  async route(host) {
    if (this.mode === 'direct') return { ...this.resolve('DIRECT'), rule: 'mode direct' };
    if (this.mode === 'global') return { ...this.resolve('GLOBAL'), rule: 'mode global' };
    const rule = await matchRules(this.rules, host, lookup);
    if (!rule) return { ...this.resolve('DIRECT'), rule: 'no rule matched' };
    return { ...this.resolve(rule.target), rule: rule.text };
  }

  async delay(name, url, timeoutMs) {
    const { outbound } = this.resolve(name);
    return measureDelay(outbound, url, timeoutMs);
  }

  // Tests every member of each url-test group now and then every `interval` seconds.
  startAutomaticTests() {
    for (const group of this.groups.values()) {
      if (group.type !== 'url-test') continue;
      const run = () => this.testGroup(group).catch(() => {});
      run();
      if (group.interval > 0) {
        const timer = setInterval(run, group.interval * 1000);
        timer.unref();
        this.timers.push(timer);
      }
    }
  }

  async testGroup(group) {
    const results = await Promise.all(group.proxies.map(async (member) => {
      try {
        return [member, await this.delay(member, group.url, TEST_LIMIT_MS)];
      } catch {
        return [member, 0];
      }
    }));
    if (this.closed) return;
    let best = null;
    for (const [member, delay] of results) {
      group.delays.set(member, delay);
      if (delay > 0 && (best === null || delay < best[1])) best = [member, delay];
    }
    if (best && best[0] !== group.now) {
      group.now = best[0];
      log.info(`group ${group.name} picked ${best[0]} (${best[1]} ms)`);
    }
  }

  close() {
    this.closed = true;
    for (const timer of this.timers) clearInterval(timer);
  }

  describe(name) {
    if (name === 'DIRECT' || name === 'REJECT') {
      return { name, type: name === 'DIRECT' ? 'Direct' : 'Reject', udp: name === 'DIRECT', history: [] };
    }
    const proxy = this.proxies.get(name);
    if (proxy) return { name, type: TYPE_TITLES[proxy.kind] ?? proxy.kind, udp: false, history: [] };
    const group = this.groups.get(name);
    if (!group) return null;
    return { name, type: TYPE_TITLES[group.type], now: group.now, all: [...group.proxies], udp: false, history: [] };
  }

  describeAll() {
    const names = ['DIRECT', 'REJECT', ...this.proxies.keys(), ...this.groups.keys()];
    return Object.fromEntries(names.map((name) => [name, this.describe(name)]));
  }
}

function lookup(host) {
  const pending = dns.lookup(host, { all: true }).then((list) => list.map((entry) => entry.address));
  const limit = new Promise((resolve) => setTimeout(() => resolve([]), 3000).unref());
  return Promise.race([pending, limit]);
}
