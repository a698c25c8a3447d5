// The installed client as ./run lays it out, and how it is pointed at a
// service: the page finds the service through "config.json" of the
// installation's assets folder, whose "serverConfig" is a server
// configuration document of that service and whose "endpointKey" and
// "endpointIv" decipher the list of configuration addresses inside it.
import { readFile, rename, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = process.env.MORVANE_BUILD_DIR || join(root, 'build');
export const installationDir = join(buildDir, 'app');
export const client = join(installationDir, 'morvane');
export const assetsDir = join(installationDir, '_up_', 'assets');

// The installation's own data files, from which the build places assets/config.json.
const shippedConfig = join(root, 'installation', 'assets', 'config.json');

// Fetches the server configuration document at serverConfigUrl and makes it
// the installation's built-in one. The key and IV are the shipped ones unless
// given (a build does not put the file back, so an earlier pair may be in it).
export async function pointInstallation(serverConfigUrl, { endpointKey, endpointIv, assets = assetsDir } = {}) {
  const reply = await fetch(serverConfigUrl, { signal: AbortSignal.timeout(10000) });
  if (!reply.ok) throw new Error(`${serverConfigUrl} answered ${reply.status}`);
  const document = await reply.json();
  if (typeof document?.data?.apiServer !== 'string' || typeof document.data.endpoints !== 'string') {
    throw new Error(`${serverConfigUrl} gave no server configuration (data.apiServer and data.endpoints)`);
  }
  const file = join(assets, 'config.json');
  const config = JSON.parse(await readFile(file, 'utf8'));
  const shipped = JSON.parse(await readFile(shippedConfig, 'utf8'));
  config.serverConfig = document;
  config.endpointKey = endpointKey ?? shipped.endpointKey;
  config.endpointIv = endpointIv ?? shipped.endpointIv;
  await writeFile(`${file}.tmp`, `${JSON.stringify(config, null, 2)}\n`);
  await rename(`${file}.tmp`, file);
  return document.data.apiServer;
}
