// Rule lines ("TYPE,payload,target[,no-resolve]" or "MATCH,target") and their matching.
import net from 'node:net';
import { isLanAddress, parseCidr } from './addr.js';

const IP_TYPES = new Set(['IP-CIDR', 'IP-CIDR6', 'GEOIP']);
const TYPES = new Set(['DOMAIN', 'DOMAIN-SUFFIX', 'DOMAIN-KEYWORD', 'IP-CIDR', 'IP-CIDR6', 'GEOIP', 'MATCH']);

export function parseRule(line, fail) {
  const parts = line.split(',').map((part) => part.trim());
  const type = parts[0];
  if (!TYPES.has(type)) return fail(`unsupported rule type ${type}`);
  if (type === 'MATCH') {
    if (parts.length !== 2 || parts[1] === '') return fail('expected MATCH,target');
    return { type, payload: '', target: parts[1], noResolve: false, text: line };
  }
  if (parts.length < 3 || parts[1] === '' || parts[2] === '') return fail(`expected ${type},payload,target`);
  const options = parts.slice(3);
  for (const option of options) {
    if (option !== 'no-resolve' || !IP_TYPES.has(type)) return fail(`unsupported rule option ${option}`);
  }
  const rule = { type, payload: parts[1], target: parts[2], noResolve: options.includes('no-resolve'), text: line };
  if (type === 'IP-CIDR' || type === 'IP-CIDR6') {
    rule.cidr = parseCidr(rule.payload);
    if (!rule.cidr) return fail(`${rule.payload} is not an IP network`);
  }
  if (type === 'GEOIP' && !/^[A-Za-z]{2,3}$/.test(rule.payload)) return fail(`${rule.payload} is not a country code`);
  return rule;
}

function domainMatches(rule, host) {
  const name = host.toLowerCase();
  const payload = rule.payload.toLowerCase();
  switch (rule.type) {
    case 'DOMAIN': return name === payload;
    case 'DOMAIN-SUFFIX': return name === payload || name.endsWith(`.${payload}`);
    case 'DOMAIN-KEYWORD': return name.includes(payload);
    default: return false;
  }
}

// No geographic database ships with this core: GEOIP knows only the
// "LAN" code (loopback and private ranges); every other code never matches.
function ipMatches(rule, ip) {
  if (rule.type === 'GEOIP') return rule.payload.toUpperCase() === 'LAN' && isLanAddress(ip);
  return rule.cidr.contains(ip);
}

// First matching rule for host (name or literal); `resolve` gives the
// addresses of a name and is asked at most once, only when an IP rule needs it.
export async function matchRules(rules, host, resolve) {
  const literal = net.isIP(host) !== 0;
  let addresses = literal ? [host] : null;
  for (const rule of rules) {
    if (rule.type === 'MATCH') return rule;
    if (!IP_TYPES.has(rule.type)) {
      if (!literal && domainMatches(rule, host)) return rule;
      continue;
    }
    if (!literal && rule.noResolve) continue;
    if (addresses === null) addresses = await resolve(host).catch(() => []);
    if (addresses.some((ip) => ipMatches(rule, ip))) return rule;
  }
  return null;
}
