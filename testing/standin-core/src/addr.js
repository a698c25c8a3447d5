// Address helpers shared by configuration checks, rules and dialers.
import net from 'node:net';

// "a.b.c.d/n" or "v6/n" into a matcher; null when the text is no CIDR.
export function parseCidr(text) {
  const slash = text.lastIndexOf('/');
  if (slash < 0) return null;
  const address = text.slice(0, slash);
  const bitsText = text.slice(slash + 1);
  const family = net.isIP(address);
  if (family === 0 || !/^\d{1,3}$/.test(bitsText)) return null;
  const bits = Number(bitsText);
  if (bits > (family === 4 ? 32 : 128)) return null;
  const list = new net.BlockList();
  const type = family === 4 ? 'ipv4' : 'ipv6';
  list.addSubnet(address, bits, type);
  return {
    contains(ip) {
      const kind = net.isIP(ip);
      if (kind === 0) return false;
      return list.check(ip, kind === 4 ? 'ipv4' : 'ipv6');
    },
  };
}

// Loopback, private, link-local and unique-local ranges: what a "LAN" country code covers.
const lan = [
  '127.0.0.0/8', '10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16', '169.254.0.0/16',
  '100.64.0.0/10', '::1/128', 'fc00::/7', 'fe80::/10',
].map(parseCidr);

export function isLanAddress(ip) {
  return lan.some((range) => range.contains(ip));
}

// "host:port" with an optional bracketed IPv6 host; null when it does not split.
export function splitHostPort(text) {
  if (typeof text !== 'string') return null;
  const match = /^(?:\[([^\]]*)\]|([^:[\]]*)):(\d{1,5})$/.exec(text);
  if (!match) return null;
  const port = Number(match[3]);
  if (port > 65535) return null;
  return { host: match[1] ?? match[2], port };
}

// Host and port as one authority text, bracketing IPv6 literals.
export function joinHostPort(host, port) {
  return net.isIP(host) === 6 ? `[${host}]:${port}` : `${host}:${port}`;
}
