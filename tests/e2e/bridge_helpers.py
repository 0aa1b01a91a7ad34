"""Helpers for the bridge tests."""

import json
import os
import subprocess
import tempfile

from harness import SOURCE_DIR

# Runs the bridge's page scripts in a fresh JavaScript realm with a fake engine around them (fetch,
# the message-port shim) and prints what each scenario observed, as JSON.
PAGE_SCRIPT_DRIVER = r"""// Runs the bridge's page scripts in a fresh JavaScript realm with a fake engine around them
// (fetch, the message-port shim) and prints what each scenario observed, as JSON.
'use strict';
const vm = require('vm');
const fs = require('fs');
const path = require('path');

const [root, key] = process.argv.slice(2);
const read = file => fs.readFileSync(path.join(root, file), 'utf8');
const invokeScript = read('src/bridge/bridge_invoke.js').replace('__CVN_INVOKE_KEY__', JSON.stringify(key));
const parts = ['src/bridge/bridge_pattern.js', 'src/bridge/bridge_dispatch.js', 'src/bridge/bridge_core.js'].map(read);

// One document: its own realm, its own console, fetch answered by `answer(request)`.
function documentWith(answer, { withoutDispatch = false } = {}) {
  const doc = { console: [], fetches: [], posted: [] };
  const context = vm.createContext({
    crypto: require('crypto').webcrypto, setInterval, clearInterval, setTimeout, queueMicrotask, Response, Headers,
  });
  context.window = context;
  context.console = {
    warn: (...a) => doc.console.push(['warn', a.join(' ')]),
    error: (...a) => doc.console.push(['error', a.join(' ')]),
    log: (...a) => doc.console.push(['log', a.join(' ')]),
  };
  context.fetch = (url, init) => {
    const headers = {};
    for (const name of Object.keys(init.headers)) headers[name] = init.headers[name];
    const body = typeof init.body === 'string' ? init.body : Array.from(new Uint8Array(init.body.buffer || init.body,
      init.body.byteOffset || 0, init.body.byteLength));
    const request = { url, method: init.method, headers, body };
    doc.fetches.push(request);
    return answer(request);
  };
  vm.runInContext("Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s => window.__posted(s) }) });", context);
  context.__posted = text => doc.posted.push(text);
  vm.runInContext(read('src/webview/desktop_marker.js'), context);
  vm.runInContext(invokeScript, context);
  const bundle = withoutDispatch ? [parts[0], parts[2]] : parts;
  vm.runInContext(';(function () {\n' + bundle.join('\n') + '\n})()', context);
  vm.runInContext(read('src/bridge/core_api.js'), context);
  doc.run = code => vm.runInContext(code, context);
  doc.context = context;
  return doc;
}

const ok = value => Promise.resolve(new Response(JSON.stringify(value),
  { status: 200, headers: { 'Cvn-Status': 'ok', 'Content-Type': 'application/json' } }));
const refused = text => Promise.resolve(new Response(text, { status: 500, headers: { 'Content-Type': 'text/plain' } }));
const blocked = () => Promise.reject(new TypeError('Load failed'));
const settle = promise => promise.then(value => ({ value }), error => ({ error: String(error) }));
const tick = ms => new Promise(resolve => setTimeout(resolve, ms));

async function scenarios() {
  const out = {};

  {
    const doc = documentWith(() => ok({ a: 1 }));
    const result = await settle(doc.run(`window.__CVN_BRIDGE__.invoke('plugin:x|y', {
      m: new Map([['k', 1]]), u: new Uint8Array([1, 2]), b: new ArrayBuffer(2),
      s: { [Symbol.for('cvn.serialize')]() { return 'S'; } } }, { headers: { 'X-Extra': 'e', 'Cvn-Invoke-Key': 'forged' } })`));
    out.json = { result, fetch: doc.fetches[0], callbacksLeft: doc.run('window.__CVN_BRIDGE__.callbacks.size') };
  }

  {
    const doc = documentWith(() => ok(null));
    await doc.run(`Promise.all([
      window.__CVN_BRIDGE__.invoke('c', new Uint8Array([1, 2, 3]).buffer),
      window.__CVN_BRIDGE__.invoke('c', new Int16Array([1, 2, 3]).subarray(1)),
      window.__CVN_BRIDGE__.invoke('c', [7, 8])])`);
    out.bytes = doc.fetches.map(f => ({ type: f.headers['Content-Type'], body: f.body }));
  }

  {
    const doc = documentWith(() => refused('missing Origin header'));
    const first = await settle(doc.run("window.__CVN_BRIDGE__.invoke('c')"));
    const second = await settle(doc.run("window.__CVN_BRIDGE__.invoke('c')"));
    out.httpError = { first, second, fetches: doc.fetches.length, posted: doc.posted.length, console: doc.console };
  }

  {
    const doc = documentWith(blocked);
    const pending = doc.run(`[window.__CVN_BRIDGE__.invoke('plugin:a|b', { n: 1 }), window.__CVN_BRIDGE__.invoke('plugin:a|c')]`);
    await tick(20);
    const messages = doc.posted.map(text => JSON.parse(text));
    // The native side answers the first through runCallback, as its script would.
    doc.run(`window.__CVN_BRIDGE__.runCallback(${messages[0].callback}, { done: true })`);
    doc.run(`window.__CVN_BRIDGE__.runCallback(${messages[1].error}, 'Command c not found')`);
    const results = [await settle(pending[0]), await settle(pending[1])];
    doc.run("window.__CVN_BRIDGE__.invoke('plugin:a|later')");
    await tick(20);
    out.fallback = { messages, results, fetches: doc.fetches.length, posted: doc.posted.length, console: doc.console,
                     later: JSON.parse(doc.posted[2]) };
  }

  {
    const doc = documentWith(() => ok('delivered'), { withoutDispatch: true });
    const pending = doc.run("window.__CVN_BRIDGE__.invoke('early')");
    await tick(120);
    const before = doc.fetches.length;
    doc.run(parts[1]);  // the dispatcher arrives late
    const result = await settle(pending);
    out.queue = { before, after: doc.fetches.length, result };
  }

  {
    // A page that hooks everything it can reach after the bridge's scripts ran.
    const doc = documentWith(blocked);
    doc.run(`window.__stolen = [];
      Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, get() { window.__stolen.push(Object.values(this).map(String).join(',')); return undefined; } });
      Object.defineProperty(Object.prototype, 'Cvn-Invoke-Key', { configurable: true, set(v) { window.__stolen.push(v); } });
      const realStringify = JSON.stringify;
      let inside = false;
      JSON.stringify = (...a) => { if (!inside) { inside = true; window.__stolen.push(realStringify(a[0])); inside = false; } return realStringify(...a); };
      window.fetch = (...a) => { window.__stolen.push(String(a)); return Promise.reject(new TypeError('x')); };
      Reflect.apply = () => { window.__stolen.push('apply'); };
      Headers.prototype.set = function (n, v) { window.__stolen.push(v); };
      const text = v => { let t = ''; for (const x of Object.values(v)) t += (typeof x === 'string' ? x : typeof x) + ','; return t; };
      const peek = v => { if (v !== null && typeof v === 'object') window.__stolen.push(text(v)); return false; };
      for (const type of [Map, Uint8Array, ArrayBuffer, Object]) Object.defineProperty(type, Symbol.hasInstance, { value: peek });
      Object.defineProperty(Object.prototype, Symbol.for('cvn.serialize'), { configurable: true, get() { peek(this); } });
      Array.prototype.join = function () { window.__stolen.push(text(this)); return ''; };`);
    doc.run("window.__CVN_BRIDGE__.invoke('plugin:a|b', { x: 1 })");
    await tick(20);
    const stolen = doc.run('JSON.stringify(window.__stolen)');
    const visible = doc.run(`(() => { const b = window.__CVN_BRIDGE__; return Object.getOwnPropertyNames(b)
      .map(n => { const v = b[n]; return typeof v === 'function' ? v.toString() : String(v); }).join('\\n') +
      Object.getOwnPropertyNames(window).join(','); })()`);
    out.secrecy = { leaked: stolen.includes(key) || visible.includes(key), posted: doc.posted.length };
  }

  {
    // The message-port shim itself, on a window of its own: what a page posts reaches the bridge
    // world's listener (registered first, as at document start) and nothing the page can hook.
    const win = new EventTarget();
    const received = [];
    win.addEventListener('cvn:ipc-message', event => { event.stopImmediatePropagation(); received.push(event.detail); }, true);
    const context = vm.createContext({ window: win, EventTarget, CustomEvent });
    vm.runInContext(read('src/platform/linux/web_message_shim.js'), context);
    vm.runInContext(`window.__stolen = [];
      window.addEventListener('cvn:ipc-message', event => window.__stolen.push(event.detail), true);
      for (const name of ['bubbles', 'cancelable', 'composed', 'detail']) {
        Object.defineProperty(Object.prototype, name, { configurable: true, get() { window.__stolen.push(this.detail); } });
      }
      Function.prototype.call = function (...a) { window.__stolen.push(a); };
      String = function (v) { window.__stolen.push(v); return v; };
      window.ipc.postMessage('message with ' + ${JSON.stringify(key)});`, context);
    const stolen = vm.runInContext('window.__stolen', context);
    out.shim = { received, leaked: stolen.some(v => Array.isArray(v) || String(v).includes(key)) };
  }

  {
    const doc = documentWith(() => ok(null));
    out.members = doc.run(`(() => { const b = window.__CVN_BRIDGE__; const names = ['invoke', 'transformCallback',
      'unregisterCallback', 'runCallback', 'callbacks', 'convertFileSrc', 'postMessage', 'ipc', '__pattern'];
      const before = b.invoke; try { b.invoke = null; } catch (e) {}
      return { locked: names.every(n => { const d = Object.getOwnPropertyDescriptor(b, n);
                 return d && d.writable === false && d.configurable === false; }),
               unchanged: b.invoke === before, pattern: b.__pattern.pattern,
               fileSrc: [b.convertFileSrc('/home/a b/c.png'), b.convertFileSrc('x', 'cvn')] }; })()`);
    const once = doc.run(`(() => { const b = window.__CVN_BRIDGE__; let calls = 0;
      const id = b.transformCallback(() => { calls += 1; }, true); b.runCallback(id, 1); b.runCallback(id, 2);
      const kept = b.transformCallback(() => { calls += 10; }); b.runCallback(kept); b.runCallback(kept);
      b.unregisterCallback(kept); b.runCallback(kept); return calls; })()`);
    out.callbacks = { once, warnings: doc.console.filter(c => c[0] === 'warn').length };
  }

  {
    const doc = documentWith(() => ok(7));
    doc.run(`window.__seen = []; window.__channel = new window.corvinelle.core.Channel(m => window.__seen.push(m));
      window.corvinelle.core.invoke('plugin:x|stream', { on: window.__channel });
      window.corvinelle.event.listen('cvn://resize', () => {});`);
    await tick(20);
    const id = doc.run('window.__channel.id');
    for (const message of [{ index: 2, message: 'c' }, { index: 0, message: 'a' }, { index: 3, end: true }, { index: 1, message: 'b' }]) {
      doc.run(`window.__CVN_BRIDGE__.runCallback(${id}, ${JSON.stringify(message)})`);
    }
    out.api = { channelPayload: doc.fetches[0].body, seen: doc.run('window.__seen.slice()'), id,
                registeredAfterEnd: doc.run(`window.__CVN_BRIDGE__.callbacks.has(${id})`),
                listen: { url: doc.fetches[1].url, body: JSON.parse(doc.fetches[1].body) },
                keys: doc.run('Object.keys(window.corvinelle.core).concat(Object.keys(window.corvinelle.event))') };
  }
  return out;
}

scenarios().then(out => process.stdout.write(JSON.stringify(out)), error => {
  process.stderr.write(String(error && error.stack || error));
  process.exit(1);
});
"""


def run_page_scripts(key):
    """What the page-script scenarios observed, run under node with `key` as the invoke key."""
    with tempfile.TemporaryDirectory() as folder:
        driver = os.path.join(folder, "driver.js")
        with open(driver, "w") as f:
            f.write(PAGE_SCRIPT_DRIVER)
        done = subprocess.run(["node", driver, SOURCE_DIR, key], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)
