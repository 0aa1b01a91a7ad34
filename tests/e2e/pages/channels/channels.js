// What the channel test pages share: reports to the service, the test commands, and a channel that
// keeps what it receives.
'use strict';
const bridge = window.__CVN_BRIDGE__;
const core = window.corvinelle && window.corvinelle.core;
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const outcome = promise => promise.then(ok => ({ ok }), error => ({ error: String(error) }));
const report = (kind, data) => fetch('/__report', { method: 'POST', body: JSON.stringify({ kind, ...data }) });
const test = (command, payload, options) => bridge.invoke('plugin:cvn_test|' + command, payload, options);
const fetchData = id => outcome(bridge.invoke('plugin:__channel__|fetch', null, { headers: { 'Cvn-Channel-Id': id } }));
// A call posted as a bridge message of the caller's own, where the bridge would use the scheme.
const posted = (cmd, payload, options) => outcome(new Promise((resolve, reject) => {
  const callback = bridge.transformCallback(resolve, true);
  const error = bridge.transformCallback(reject, true);
  window.ipc.postMessage(JSON.stringify({ cmd, callback, error, payload, options }));
}));
// In a report, what a frame got: the length of data, or the error.
const length = result => (result.ok === undefined ? result : { ok: String(result.ok).length });

// A received message in a form a report can hold: large texts and raw bytes by their size and
// whether they hold what the test command makes (x repeated; byte i is i % 251).
function shown(message) {
  if (Object.prototype.toString.call(message) === '[object ArrayBuffer]') {
    const bytes = new Uint8Array(message);
    return { bytes: bytes.length, intact: bytes.every((b, i) => b === i % 251) };
  }
  if (typeof message === 'string' && message.length > 64) return { text: message.length, intact: /^x*$/.test(message) };
  return message;
}

// A channel that keeps what it gets; `ended()` waits until the end marker let it go.
function receiver(onmessage) {
  const seen = [];
  const channel = new core.Channel(message => {
    seen.push(shown(message));
    if (onmessage) onmessage(message);
  });
  const ended = async (ms = 15000) => {
    const deadline = Date.now() + ms;
    while (bridge.callbacks.has(channel.id)) {
      if (Date.now() > deadline) return false;
      await sleep(20);
    }
    return true;
  };
  return { channel, seen, ended };
}
