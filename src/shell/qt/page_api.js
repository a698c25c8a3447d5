// The page API, injected into the main frame before any page script runs.
// It gives the page window.__MORVANE__ = { invoke, listen } and the hook
// through which the shell delivers native events. The web channel code is
// placed in front of this text inside the same function scope, so neither it
// nor the transport becomes a global of the page.
'use strict';
const transport = window.qt && window.qt.webChannelTransport;
let shell = null;
const waiting = [];
const listeners = new Map();

if (transport) {
  new QWebChannel(transport, (channel) => {
    shell = channel.objects.shell;
    for (const send of waiting.splice(0)) send();
  });
}

function invoke(command, args) {
  return new Promise((resolve, reject) => {
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      reject(String(error));
      return;
    }
    const send = () =>
      shell.invoke(String(command), argsText, (replyText) => {
        let reply;
        try {
          reply = JSON.parse(replyText);
        } catch (error) {
          reject(String(error));
          return;
        }
        if (Object.prototype.hasOwnProperty.call(reply, 'error')) reject(reply.error);
        else resolve(reply.ok === undefined ? null : reply.ok);
      });
    if (shell) send();
    else if (transport) waiting.push(send);
    else reject('the native channel is not available');
  });
}

function listen(event, handler) {
  if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
  const name = String(event);
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  const entry = (payload) => handler(payload);
  set.add(entry);
  const unlisten = () => {
    set.delete(entry);
    if (set.size === 0 && listeners.get(name) === set) listeners.delete(name);
  };
  return Promise.resolve(unlisten);
}

function deliver(event, payload) {
  const set = listeners.get(event);
  if (!set) return;
  for (const entry of Array.from(set)) {
    try {
      entry(payload);
    } catch (error) {
      console.error('listener of ' + event + ' failed:', error);
    }
  }
}

Object.defineProperty(window, '__MORVANE__', {
  value: Object.freeze({ invoke, listen }),
  writable: false,
  configurable: false,
  enumerable: false,
});
Object.defineProperty(window, '__MORVANE_DELIVER__', {
  value: deliver,
  writable: false,
  configurable: false,
  enumerable: false,
});
