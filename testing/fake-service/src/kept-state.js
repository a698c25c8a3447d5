// The part of the world a service started with a state file keeps from one start to the next:
// the accounts and what their users did (sign-ins, codes, orders and invoices, redeemed cards).
// The service's own configuration (server lists, plans, notices, files, ...) is seeded afresh at
// each start, so its addresses follow the ports of that start.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

// The invoices are kept inside their orders (an order and its invoice point at each other).
const KEPT = [
  'users', 'tokens', 'registrationTokens', 'h5Tokens', 'uploadTokens', 'codes', 'cards',
  'orders', 'nextUserId', 'nextOrderId', 'nextInvoiceId',
];
// A file of another format is not read: the seeded world is used instead.
const FORMAT = 1;

// Maps and sets are written as tagged lists, so they come back as they were.
function tagged(_key, value) {
  if (value instanceof Map) return { $map: [...value] };
  if (value instanceof Set) return { $set: [...value] };
  return value;
}

function untagged(_key, value) {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    if (Array.isArray(value.$map) && Object.keys(value).length === 1) return new Map(value.$map);
    if (Array.isArray(value.$set) && Object.keys(value).length === 1) return new Set(value.$set);
  }
  return value;
}

export function keptStateText(world) {
  const kept = Object.fromEntries(KEPT.map((key) => [key, world[key]]));
  kept.orders = world.orders.map((order) => {
    const { order: _, ...invoice } = order.invoice;
    return { ...order, invoice };
  });
  return `${JSON.stringify({ format: FORMAT, world: kept }, tagged)}\n`;
}

/** The kept fields of a state text; throws when the text is not a state of this format. */
export function readKeptState(text) {
  const state = JSON.parse(text, untagged);
  if (state?.format !== FORMAT || typeof state.world !== 'object' || state.world === null) {
    throw new Error(`not a fake-service state of format ${FORMAT}`);
  }
  const kept = {};
  for (const key of KEPT) {
    if (!(key in state.world)) throw new Error(`the state has no ${key}`);
    kept[key] = state.world[key];
  }
  if (!Array.isArray(kept.orders)) throw new Error('the state\'s orders are not a list');
  // Each invoice points back at its order again; the list of invoices is in the order they were made.
  for (const order of kept.orders) order.invoice.order = order;
  const invoices = kept.orders.map((order) => order.invoice).sort((a, b) => a.invoice_id - b.invoice_id);
  kept.invoices = new Map(invoices.map((invoice) => [invoice.invoice_id, invoice]));
  return kept;
}

/**
 * Reads the kept state of a file into the world. Returns 'restored', or 'absent' when there is no
 * such file; a file that cannot be read as a state is moved aside to `<file>.unreadable` (so the
 * next save does not destroy it) and the error names it.
 */
export function restoreKeptState(world, file) {
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return 'absent';
    throw error;
  }
  let kept;
  try {
    kept = readKeptState(text);
  } catch (error) {
    renameSync(file, `${file}.unreadable`);
    throw new Error(`${file} could not be read (${error.message}); it was moved to ${file}.unreadable and the seeded accounts are used`);
  }
  Object.assign(world, kept);
  return 'restored';
}

/** Writes the text to the file whole or not at all. */
export function saveKeptState(file, text) {
  writeFileSync(`${file}.tmp`, text);
  renameSync(`${file}.tmp`, file);
}
