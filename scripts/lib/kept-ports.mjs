// The loopback ports ./run's fake service, its nodes and its demo page listened
// on last time, kept in the build folder: the client stores the service's
// addresses (its server configuration, the nodes of its server list), so the
// next run serves them on the same ports.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir } from './installation.mjs';

const file = join(buildDir, 'run-ports.json');

/** {service, http, socks, demo}, or nothing the first time (or when the file is unreadable). */
export function keptPorts() {
  try {
    const ports = JSON.parse(readFileSync(file, 'utf8'));
    return Object.fromEntries(Object.entries(ports).filter(([, port]) => Number.isInteger(port) && port > 0 && port < 65536));
  } catch {
    return {};
  }
}

export function keepPorts(ports) {
  writeFileSync(`${file}.tmp`, `${JSON.stringify(ports)}\n`);
  renameSync(`${file}.tmp`, file);
}
