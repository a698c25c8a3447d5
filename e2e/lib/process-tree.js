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

// The memory of a set of processes as if they ran alone on the machine: each physical page they
// map counted once, in kB. PSS shares a library's pages with every other process that maps it,
// so it moves with whatever else runs on the machine; this does not. Reading the page frames
// needs root; elsewhere the result is null.
function uniqueKb(pids) {
  const frames = new Set();
  let readable = false;
  const entries = Buffer.alloc(8 * 4096);
  for (const pid of pids) {
    const smaps = readProc(pid, 'smaps');
    let pagemap;
    try {
      pagemap = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      let range = null;
      for (const line of (smaps ?? '').split('\n')) {
        const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
        if (head) {
          range = [parseInt(head[1], 16) / 4096, parseInt(head[2], 16) / 4096];
          continue;
        }
        if (!range || !/^Rss:\s+[1-9]/.test(line)) continue;
        for (let page = range[0]; page < range[1]; page += 4096) {
          const read = fs.readSync(pagemap, entries, 0, Math.min(4096, range[1] - page) * 8, page * 8);
          for (let at = 0; at < read; at += 8) {
            const entry = entries.readBigUInt64LE(at);
            if (!(entry >> 63n)) continue; // not in memory
            const frame = entry & ((1n << 55n) - 1n);
            readable ||= frame !== 0n;
            frames.add(frame);
          }
        }
        range = null;
      }
    } finally {
      fs.closeSync(pagemap);
    }
  }
  return readable ? frames.size * 4 : null;
}

// How often each thread of a process has gone to sleep so far (its voluntary context switches: each
// sleep ends in a wake-up), by thread: [{tid, name, sleeps}].
function threadSleeps(pid) {
  let tids = [];
  try {
    tids = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
  const threads = [];
  for (const tid of tids) {
    const status = readProc(`${pid}/task/${tid}`, 'status');
    const sleeps = status?.match(/^voluntary_ctxt_switches:\s+(\d+)/m);
    if (!sleeps) continue;
    const name = (readProc(`${pid}/task/${tid}`, 'comm') ?? '?').trim();
    threads.push({ tid: Number(tid), name, sleeps: Number(sleeps[1]) });
  }
  return threads;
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

module.exports = { processTree, pssKb, uniqueKb, threadSleeps, mappedFiles, readProc, rendererPids, killRenderers };
