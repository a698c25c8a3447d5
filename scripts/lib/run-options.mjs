// The command line of ./run: its usage text and the reading of its arguments, shared by the
// check that runs before anything is built and by the script that starts the client.
import { parseArgs } from 'node:util';

export const usage = `Usage: ./run [--server-config URL [--endpoint-key KEY --endpoint-iv IV]]

Installs what is missing, builds the installed client in build/app and starts it. Without
--server-config it starts the fake service (testing/fake-service), two upstream proxy nodes and
a demo page on loopback with it, and ends them with the client; the fake service keeps its
accounts and sign-ins in build/run-service.json, so the next run is still signed in. While a
client runs already, ./run shows its window and changes nothing.

  --server-config URL  use the service of this server-configuration address instead
  --endpoint-key KEY   the 16-character key that deciphers that document's list of addresses
  --endpoint-iv IV     the 16-character IV that goes with that key
  -h, --help           print this and end

Each run's build output is appended to build/run-build.log. README.md tells more.
`;

const options = {
  'server-config': { type: 'string' },
  'endpoint-key': { type: 'string' },
  'endpoint-iv': { type: 'string' },
  help: { type: 'boolean', short: 'h' },
};

/** {help} when asked for the usage, {error} for arguments ./run does not take, else {values}. */
export function readRunArguments(args) {
  let values;
  try {
    ({ values } = parseArgs({ args, options, strict: true }));
  } catch (error) {
    return { error: error.message };
  }
  if (values.help) return { help: true };
  if (!values['server-config'] && (values['endpoint-key'] !== undefined || values['endpoint-iv'] !== undefined)) {
    // The fake service enciphers its list with its own key and IV: another pair would hide it from the page.
    return { error: '--endpoint-key and --endpoint-iv go with --server-config' };
  }
  return { values };
}

/** The values of ./run's arguments; otherwise prints the usage or what is wrong and ends the process. */
export function runArgumentsOrEnd(args) {
  const { values, help, error } = readRunArguments(args);
  if (help) {
    process.stdout.write(usage);
    process.exit(0);
  }
  if (error) {
    console.error(`run: ${error} (./run --help tells what it takes)`);
    process.exit(2);
  }
  return values;
}
