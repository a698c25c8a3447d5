// Log lines in the two forms a client of this core strips before relaying:
//   time="2026-01-02T03:04:05+00:00" level=info msg="..."   (lifecycle)
//   03:04:05 INF [TCP] ...                                  (per connection)
// Warnings of the long form go to standard error, everything else to standard output.

const pad = (n, width = 2) => String(n).padStart(width, '0');

function offsetText(date) {
  const minutes = -date.getTimezoneOffset();
  const sign = minutes < 0 ? '-' : '+';
  const abs = Math.abs(minutes);
  return `${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

// Always 25 characters: the prefix stripper relies on that width.
export function timestamp(date = new Date()) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}${offsetText(date)}`;
}

function clock(date = new Date()) {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

function quote(text) {
  return JSON.stringify(String(text));
}

function write(stream, line) {
  try {
    stream.write(line + '\n');
  } catch {
    // A closed pipe must not take the core down.
  }
}

export const log = {
  info(msg) { write(process.stdout, `time="${timestamp()}" level=info msg=${quote(msg)}`); },
  warn(msg) { write(process.stderr, `time="${timestamp()}" level=warning msg=${quote(msg)}`); },
  error(msg) { write(process.stdout, `time="${timestamp()}" level=error msg=${quote(msg)}`); },
  // Short form, used for the connection log.
  conn(msg) { write(process.stdout, `${clock()} INF ${msg}`); },
  connError(msg) { write(process.stdout, `${clock()} ERR ${msg}`); },
};

// Keeps daemons from filling a test's pipe when nobody reads it.
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', () => {});
}
