// The desktop's proxy settings (GNOME's org.gnome.system.proxy and its child
// schemas), read before the client starts and written back after it ended, so
// that a run leaves them as they were. Without gsettings or the schema there
// is nothing to keep: the client leaves such desktops alone too.
import { execFileSync } from 'node:child_process';

const schema = 'org.gnome.system.proxy';

function gsettings(args, env) {
  return execFileSync('gsettings', args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
}

/** Every key of the schema and its children as [schema, key, value text], or null. */
export function readSystemProxy(env = process.env) {
  let listing;
  try {
    listing = gsettings(['list-recursively', schema], env);
  } catch {
    return null;
  }
  return listing
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [owner, key] = line.split(' ', 2);
      return [owner, key, line.slice(owner.length + key.length + 2)];
    });
}

/** Writes back what readSystemProxy returned; failures are reported, not thrown. */
export function restoreSystemProxy(saved, env = process.env) {
  const failed = [];
  const now = new Map((readSystemProxy(env) ?? []).map(([owner, key, value]) => [`${owner} ${key}`, value]));
  for (const [owner, key, value] of saved ?? []) {
    if (now.get(`${owner} ${key}`) === value) continue;
    try {
      gsettings(['set', owner, key, value], env);
    } catch {
      failed.push(`${owner} ${key}`);
    }
  }
  return failed;
}
