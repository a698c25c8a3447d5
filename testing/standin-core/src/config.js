// Reads and checks a configuration file. Every fault is a ConfigError whose
// message is what `-t` prints and what a failed reload answers.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import YAML from 'yaml';
import { parseCidr, splitHostPort } from './addr.js';
import { parseRule } from './rules.js';

export class ConfigError extends Error {}

const fail = (message) => { throw new ConfigError(message); };

const MODES = ['rule', 'global', 'direct'];
const BUILT_IN = ['DIRECT', 'REJECT', 'GLOBAL'];
const GROUP_TYPES = ['select', 'url-test'];
const TUN_STACKS = ['system', 'gvisor', 'mixed'];
const ENHANCED_MODES = ['fake-ip', 'redir-host', 'normal'];

const isMapping = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isPort = (value) => Number.isInteger(value) && value >= 0 && value <= 65535;

function optional(map, key, check, what, where) {
  const value = map[key];
  if (value === undefined || value === null) return undefined;
  if (!check(value)) fail(`${where}${key}: ${what}`);
  return value;
}

const isBool = (v) => typeof v === 'boolean';
const isText = (v) => typeof v === 'string';
const isTextList = (v) => Array.isArray(v) && v.every(isText);

// YAML 1.1 turns unquoted digits or yes/no into numbers and flags; credentials are texts.
function scalarText(value) {
  if (value === undefined || value === null) return undefined;
  if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') return String(value);
  return null;
}

export function parseYaml(text) {
  const doc = YAML.parseDocument(text, { version: '1.1', uniqueKeys: true, prettyErrors: true });
  if (doc.errors.length > 0) {
    fail(`yaml: ${doc.errors[0].message.split('\n')[0]}`);
  }
  try {
    return doc.toJS({ maxAliasCount: 1000 }) ?? {};
  } catch (error) {
    return fail(`yaml: ${error.message}`);
  }
}

function checkNameserver(entry, where) {
  if (typeof entry !== 'string' || entry.trim() === '') fail(`${where}: every entry must be a text`);
  if (/^[a-z]+:\/\//i.test(entry)) {
    let url;
    try {
      url = new URL(entry);
    } catch {
      fail(`${where}: ${entry} is not a valid address`);
    }
    if (!['udp:', 'tcp:', 'tls:', 'https:', 'dhcp:'].includes(url.protocol)) {
      fail(`${where}: unsupported scheme of ${entry}`);
    }
    return;
  }
  const hostPort = splitHostPort(entry);
  const host = hostPort ? hostPort.host : entry;
  if (net.isIP(host) === 0) fail(`${where}: ${entry} is not an IP address`);
}

function readDns(raw) {
  if (raw === undefined || raw === null) return null;
  if (!isMapping(raw)) fail('dns: must be a mapping');
  const where = 'dns.';
  const dns = {
    enable: optional(raw, 'enable', isBool, 'must be true or false', where) ?? false,
    ipv6: optional(raw, 'ipv6', isBool, 'must be true or false', where) ?? false,
    useHosts: optional(raw, 'use-hosts', isBool, 'must be true or false', where) ?? false,
    defaultNameserver: optional(raw, 'default-nameserver', isTextList, 'must be a list of texts', where) ?? [],
    nameserver: optional(raw, 'nameserver', isTextList, 'must be a list of texts', where) ?? [],
    fallback: optional(raw, 'fallback', isTextList, 'must be a list of texts', where) ?? [],
    enhancedMode: optional(raw, 'enhanced-mode', isText, 'must be a text', where) ?? 'normal',
    fakeIpRange: optional(raw, 'fake-ip-range', isText, 'must be a text', where) ?? '198.18.0.1/16',
    fakeIpFilter: optional(raw, 'fake-ip-filter', isTextList, 'must be a list of texts', where) ?? [],
  };
  if (raw.listen !== undefined && raw.listen !== null && !splitHostPort(raw.listen)) {
    fail('dns.listen: must be host:port');
  }
  dns.defaultNameserver.forEach((entry) => checkNameserver(entry, 'dns.default-nameserver'));
  dns.nameserver.forEach((entry) => checkNameserver(entry, 'dns.nameserver'));
  dns.fallback.forEach((entry) => checkNameserver(entry, 'dns.fallback'));
  if (dns.enable && dns.nameserver.length === 0) fail('dns.nameserver: cannot be empty while dns is enabled');
  if (!ENHANCED_MODES.includes(dns.enhancedMode)) {
    fail(`dns.enhanced-mode: unknown mode ${dns.enhancedMode}, expected one of ${ENHANCED_MODES.join(', ')}`);
  }
  const range = parseCidr(dns.fakeIpRange);
  if (!range || net.isIP(dns.fakeIpRange.split('/')[0]) !== 4) {
    fail(`dns.fake-ip-range: ${dns.fakeIpRange} is not an IPv4 network`);
  }
  return dns;
}

function readTun(raw) {
  const tun = { enable: false, stack: 'gvisor', dnsHijack: [], autoRoute: false, autoDetectInterface: false };
  if (raw === undefined || raw === null) return tun;
  if (!isMapping(raw)) fail('tun: must be a mapping');
  const where = 'tun.';
  tun.enable = optional(raw, 'enable', isBool, 'must be true or false', where) ?? false;
  const stack = optional(raw, 'stack', isText, 'must be a text', where) ?? 'gvisor';
  if (!TUN_STACKS.includes(stack.toLowerCase())) {
    fail(`tun.stack: unknown stack ${stack}, expected one of ${TUN_STACKS.join(', ')}`);
  }
  tun.stack = stack.toLowerCase();
  tun.dnsHijack = optional(raw, 'dns-hijack', isTextList, 'must be a list of texts', where) ?? [];
  for (const entry of tun.dnsHijack) {
    const target = splitHostPort(entry.replace(/^(udp|tcp):\/\//, ''));
    if (!target || (target.host !== 'any' && net.isIP(target.host) === 0)) {
      fail(`tun.dns-hijack: ${entry} is not "any:port" or "address:port"`);
    }
  }
  tun.autoRoute = optional(raw, 'auto-route', isBool, 'must be true or false', where) ?? false;
  tun.autoDetectInterface = optional(raw, 'auto-detect-interface', isBool, 'must be true or false', where) ?? false;
  return tun;
}

function readProxies(raw) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) fail('proxies: must be a list');
  const seen = new Set();
  return raw.map((entry, index) => {
    const where = `proxies[${index}]`;
    if (!isMapping(entry)) fail(`${where}: must be a mapping`);
    for (const key of ['name', 'type', 'server']) {
      if (typeof entry[key] !== 'string' || entry[key] === '') fail(`${where}: missing ${key}`);
    }
    const label = `proxy ${entry.name}: `;
    if (!Number.isInteger(entry.port) || entry.port < 1 || entry.port > 65535) {
      fail(`${label}port must be an integer from 1 to 65535`);
    }
    if (BUILT_IN.includes(entry.name)) fail(`${label}the name is reserved`);
    if (seen.has(entry.name)) fail(`${label}duplicate name`);
    seen.add(entry.name);
    const username = scalarText(entry.username);
    const password = scalarText(entry.password);
    if (username === null) fail(`${label}username must be a text`);
    if (password === null) fail(`${label}password must be a text`);
    for (const key of ['tls', 'udp', 'skip-cert-verify']) {
      optional(entry, key, isBool, 'must be true or false', label);
    }
    return {
      name: entry.name,
      type: entry.type,
      server: entry.server,
      port: entry.port,
      username,
      password,
      tls: entry.tls === true,
      udp: entry.udp === true,
    };
  });
}

function readGroups(raw, proxyNames) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) fail('proxy-groups: must be a list');
  const names = new Set(proxyNames);
  const groups = raw.map((entry, index) => {
    const where = `proxy-groups[${index}]`;
    if (!isMapping(entry)) fail(`${where}: must be a mapping`);
    if (typeof entry.name !== 'string' || entry.name === '') fail(`${where}: missing name`);
    const label = `proxy group ${entry.name}: `;
    if (BUILT_IN.includes(entry.name)) fail(`${label}the name is reserved`);
    if (names.has(entry.name)) fail(`${label}duplicate name`);
    names.add(entry.name);
    if (typeof entry.type !== 'string') fail(`${label}missing type`);
    if (!GROUP_TYPES.includes(entry.type)) {
      fail(`${label}unsupported group type ${entry.type}, expected one of ${GROUP_TYPES.join(', ')}`);
    }
    if (!isTextList(entry.proxies) || entry.proxies.length === 0) fail(`${label}proxies must be a non-empty list of names`);
    const group = { name: entry.name, type: entry.type, proxies: [...entry.proxies], url: undefined, interval: 0 };
    if (entry.type === 'url-test') {
      if (typeof entry.url !== 'string') fail(`${label}url-test needs a url`);
      let url;
      try {
        url = new URL(entry.url);
      } catch {
        fail(`${label}url ${entry.url} is not a URL`);
      }
      if (!['http:', 'https:'].includes(url.protocol)) fail(`${label}url must be http or https`);
      group.url = entry.url;
      const interval = optional(entry, 'interval', (v) => Number.isInteger(v) && v >= 0, 'must be a whole number of seconds', label);
      group.interval = interval ?? 0;
    }
    return group;
  });
  const known = new Set([...names, 'DIRECT', 'REJECT']);
  for (const group of groups) {
    for (const member of group.proxies) {
      if (!known.has(member)) fail(`proxy group ${group.name}: proxy ${member} not found`);
    }
  }
  checkLoops(groups);
  return groups;
}

function checkLoops(groups) {
  const byName = new Map(groups.map((group) => [group.name, group]));
  const state = new Map();
  const visit = (name, trail) => {
    const group = byName.get(name);
    if (!group) return;
    if (state.get(name) === 'done') return;
    if (state.get(name) === 'active') fail(`proxy group ${name}: loop detected through ${[...trail, name].join(' -> ')}`);
    state.set(name, 'active');
    for (const member of group.proxies) visit(member, [...trail, name]);
    state.set(name, 'done');
  };
  for (const group of groups) visit(group.name, []);
}

function readRules(raw, targets) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) fail('rules: must be a list');
  return raw.map((line, index) => {
    if (typeof line !== 'string') fail(`rules[${index}]: must be a text`);
    const rule = parseRule(line, (message) => fail(`rules[${index}] [${line}]: ${message}`));
    if (!targets.has(rule.target)) fail(`rules[${index}] [${line}]: proxy ${rule.target} not found`);
    return rule;
  });
}

function readController(raw) {
  if (raw === undefined || raw === null || raw === '') return null;
  const address = splitHostPort(raw);
  if (!address || address.port === 0) fail(`external-controller: ${raw} is not host:port`);
  return address;
}

// The document as a checked model; `home` anchors relative folders.
export function buildConfig(doc, home, file) {
  if (!isMapping(doc)) fail('configuration must be a mapping');
  for (const key of ['port', 'socks-port', 'mixed-port']) {
    if (doc[key] !== undefined && doc[key] !== null && !isPort(doc[key])) fail(`${key}: must be an integer from 0 to 65535`);
  }
  const modeText = doc.mode ?? 'rule';
  if (typeof modeText !== 'string' || !MODES.includes(modeText.toLowerCase())) {
    fail(`mode: unknown mode ${modeText}, expected one of ${MODES.join(', ')}`);
  }
  const secret = scalarText(doc.secret);
  if (secret === null) fail('secret: must be a text');
  const externalUi = doc['external-ui'];
  if (externalUi !== undefined && externalUi !== null && typeof externalUi !== 'string') fail('external-ui: must be a text');
  const proxies = readProxies(doc.proxies);
  const groups = readGroups(doc['proxy-groups'], proxies.map((proxy) => proxy.name));
  const targets = new Set(['DIRECT', 'REJECT', 'GLOBAL', ...proxies.map((p) => p.name), ...groups.map((g) => g.name)]);
  return {
    file,
    home,
    port: doc.port ?? 0,
    socksPort: doc['socks-port'] ?? 0,
    mixedPort: doc['mixed-port'] ?? 0,
    mode: modeText.toLowerCase(),
    controller: readController(doc['external-controller']),
    secret: secret ?? '',
    externalUi: externalUi ? path.resolve(home, externalUi) : null,
    dns: readDns(doc.dns),
    tun: readTun(doc.tun),
    proxies,
    groups,
    rules: readRules(doc.rules, targets),
  };
}

export function loadConfig(file, home) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    return fail(`cannot read ${file}: ${error.code === 'ENOENT' ? 'no such file' : error.message}`);
  }
  return buildConfig(parseYaml(text), home, file);
}
