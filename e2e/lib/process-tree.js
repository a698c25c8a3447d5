'use strict';
// The client's process tree as /proc shows it: each process with its parent,
// the CPU it has used, what it is (the client, one of the web engine's
// processes, a core) and the shared libraries it has mapped.
const fs = require('node:fs');

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return null;
  }
}

// [pid, parent pid, CPU ticks used] of every process on the machine.
function processTable() {
  const table = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readProc(name, 'stat');
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    table.push({ pid: Number(name), parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return table;
}

function kindOf(pid, parentKind, isRoot) {
  if (isRoot) return 'client';
  const args = (readProc(pid, 'cmdline') ?? '').split('\0');
  const comm = (readProc(pid, 'comm') ?? '').trim();
  if (comm === 'core' || args[0] === 'core') return 'cores';
  const type = args.find((arg) => arg.startsWith('--type='))?.slice('--type='.length);
  // The engine forks its renderers from a zygote, so they keep the zygote's command line.
  if (parentKind?.startsWith('engine: zygote')) return 'engine: renderer';
  if (type) return `engine: ${type}`;
  return `other: ${comm}`;
}

// The process rootPid and everything below it, each named for what it is.
function processTree(rootPid) {
  const table = processTable();
  const byParent = new Map();
  for (const entry of table) byParent.set(entry.parent, [...(byParent.get(entry.parent) ?? []), entry]);
  const tree = [];
  const walk = (entry, parentKind) => {
    const kind = kindOf(entry.pid, parentKind, entry.pid === rootPid);
    tree.push({ ...entry, kind });
    for (const child of byParent.get(entry.pid) ?? []) walk(child, kind);
  };
  const root = table.find((entry) => entry.pid === rootPid);
  if (root) walk(root, null);
  return tree;
}

// Proportional set size of one process, in kB (0 once it has gone).
function pssKb(pid) {
  const match = readProc(pid, 'smaps_rollup')?.match(/^Pss:\s+(\d+) kB/m);
  return match ? Number(match[1]) : 0;
}

// The files a process has mapped, each once.
function mappedFiles(pid) {
  const files = new Set();
  for (const line of (readProc(pid, 'maps') ?? '').split('\n')) {
    const file = line.split(/\s+/)[5];
    if (file?.startsWith('/')) files.add(file);
  }
  return [...files];
}

// The pids of the web engine's renderers below the client.
function rendererPids(rootPid) {
  return processTree(rootPid)
    .filter((entry) => entry.kind === 'engine: renderer')
    .map((entry) => entry.pid);
}

// Kills every renderer of the client, as a crash or the out-of-memory killer
// would end them, and answers their pids.
function killRenderers(rootPid) {
  const pids = rendererPids(rootPid);
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Gone already.
    }
  }
  return pids;
}

module.exports = { processTree, pssKb, mappedFiles, readProc, rendererPids, killRenderers };
