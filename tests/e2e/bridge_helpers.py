"""Helpers for the bridge tests."""

import json
import os
import subprocess
import tempfile

from harness import SOURCE_DIR

# Runs the bridge's page scripts in a fresh JavaScript realm with a fake engine around them (fetch,
# the message-port shim) and prints what each scenario observed, as JSON: the engine, then an async
# function `scenarios` that gives the observations, then the runner.
FAKE_ENGINE = r"""// Runs the program's page scripts with a fake engine around them: a realm for the page's world
// and one for the bridge's own world, sharing the window they dispatch their events on, a fetch
// that the scenario answers, and the engine's message handler. Prints what each scenario observed.
'use strict';
const vm = require('vm');
const fs = require('fs');
const path = require('path');

const [root, key, scriptsJson] = process.argv.slice(2);
const scripts = JSON.parse(fs.readFileSync(scriptsJson, 'utf8'));
const read = file => fs.readFileSync(path.join(root, file), 'utf8');

// Older node has no CustomEvent; the engine's keeps `detail` on the prototype, as this one does.
const CustomEventType = globalThis.CustomEvent || class CustomEvent extends Event {
  constructor(type, init) { super(type, init); this._detail = init && init.detail !== undefined ? init.detail : null; }
  get detail() { return this._detail; }
};

// The few DOM types the page scripts take hold of when they start. An event's target is given to
// it, since nothing here dispatches through a document tree.
class PageEvent extends Event {
  constructor(type, init = {}) { super(type, init); this._target = init.target; }
  get target() { return this._target !== undefined ? this._target : super.target; }
}
class UIEvent extends PageEvent {
  constructor(type, init = {}) { super(type, init); this._detail = init.detail || 0; }
  get detail() { return this._detail; }
}
class MouseEvent extends UIEvent {
  constructor(type, init = {}) { super(type, init); this._button = init.button || 0; }
  get button() { return this._button; }
}
// An element: a tag, attributes and a parent, and `closest` for lists of compound selectors made
// of a tag, [name] and [name="value"] tests and :not() of one such test.
class Element {
  constructor(tag, attributes = {}, parent = null) { this.tag = tag; this.attributes = attributes; this.parentElement = parent; }
  matches(selector) { return selector.split(',').some(part => matchesCompound(this, part.trim())); }
  closest(selector) {
    for (let element = this; element; element = element.parentElement) if (element.matches(selector)) return element;
    return null;
  }
}
function attributeTest(element, test) {
  const [, name, value] = /^\[([^=\]]+)(?:="([^"]*)")?\]$/.exec(test);
  return name in element.attributes && (value === undefined || element.attributes[name] === value);
}
function matchesCompound(element, selector) {
  const tag = /^[a-z]+/.exec(selector);
  if (tag && tag[0] !== element.tag) return false;
  const tests = selector.slice(tag ? tag[0].length : 0).match(/:not\(\[[^\]]*\]\)|\[[^\]]*\]/g) || [];
  return tests.every(test => test.startsWith(':not(') ? !attributeTest(element, test.slice(5, -1)) : attributeTest(element, test));
}

// One document: `answer(request)` answers its fetches, `reply(text)` its posted messages. `inner`
// makes it a frame inside a page rather than the page's top document.
function documentWith(answer, { reply = () => new Promise(() => {}), inner = false } = {}) {
  const doc = { console: [], fetches: [], posted: [] };
  const win = new EventTarget();
  win.top = inner ? new EventTarget() : win;
  const consoleOf = () => ({
    warn: (...a) => doc.console.push(['warn', a.join(' ')]),
    error: (...a) => doc.console.push(['error', a.join(' ')]),
    log: (...a) => doc.console.push(['log', a.join(' ')]),
  });
  const shared = { EventTarget, Event: PageEvent, UIEvent, MouseEvent, Element, CustomEvent: CustomEventType,
                   setInterval, clearInterval, setTimeout, queueMicrotask };
  win.crypto = require('crypto').webcrypto;
  win.webkit = { messageHandlers: { cvnIpc: { postMessage: text => { doc.posted.push(text); return reply(text); } } } };
  const fetch = (url, init) => {
    const headers = {};
    // A Headers object or a plain record, named in lower case as the engine's fetch holds them.
    const given = typeof init.headers[Symbol.iterator] === 'function' ? [...init.headers] : Object.entries(init.headers);
    for (const [name, value] of given) headers[name.toLowerCase()] = value;
    const body = typeof init.body === 'string' ? init.body : Array.from(new Uint8Array(init.body.buffer || init.body,
      init.body.byteOffset || 0, init.body.byteLength));
    const request = { url, method: init.method, headers, body };
    doc.fetches.push(request);
    return answer(request);
  };
  const world = vm.createContext({ ...shared, window: win, console: consoleOf(), fetch,
                                   self: { origin: 'https://localhost:8443' }, document: { URL: 'https://localhost:8443/mail' } });
  // The engine's worlds share no prototypes: this world's Headers is its own, as in the engine.
  vm.runInContext(`globalThis.Headers = class Headers {
    constructor() { this.list = []; }
    append(name, value) {
      if (!/^[!#$%&'*+.^_\`|~0-9A-Za-z-]+$/.test(name)) throw new TypeError('invalid header name ' + name);
      this.list.push([name.toLowerCase(), String(value)]);
    }
    set(name, value) { this.list = this.list.filter(entry => entry[0] !== name.toLowerCase()); this.append(name, value); }
    *[Symbol.iterator]() { yield* this.list; }
  };`, world);
  const page = vm.createContext({ ...shared, window: win, console: consoleOf(), Response, Headers });
  for (const script of scripts.world) vm.runInContext(script, world);
  for (const script of scripts.main) {
    vm.runInContext(script, page);
  }
  doc.run = code => vm.runInContext(code, page);
  return doc;
}

const ok = value => Promise.resolve(new Response(JSON.stringify(value),
  { status: 200, headers: { 'Cvn-Status': 'ok', 'Content-Type': 'application/json' } }));
const refused = text => Promise.resolve(new Response(text, { status: 500, headers: { 'Content-Type': 'text/plain' } }));
const blocked = () => Promise.reject(new TypeError('Load failed'));
const settle = promise => promise.then(value => ({ value }), error => ({ error: String(error) }));
const tick = ms => new Promise(resolve => setTimeout(resolve, ms));
// A posted text is the frame's origin, its URL, "top" or "inner", then the message.
const messageOf = text => JSON.parse(text.split('\n').slice(3).join('\n'));
"""

BRIDGE_SCENARIOS = r"""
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
    out.bytes = doc.fetches.map(f => ({ type: f.headers['content-type'], body: f.body }));
  }

  {
    const doc = documentWith(() => refused('missing Origin header'));
    const first = await settle(doc.run("window.__CVN_BRIDGE__.invoke('c')"));
    const second = await settle(doc.run("window.__CVN_BRIDGE__.invoke('c')"));
    out.httpError = { first, second, fetches: doc.fetches.length, posted: doc.posted.length, console: doc.console };
  }

  {
    // The native side answers through the engine's reply, in the forms it writes.
    const reply = text => {
      const message = messageOf(text);
      return Promise.resolve(message.cmd === 'plugin:a|b' ? `j${message.callback}\n{"done":true}`
        : message.cmd === 'plugin:a|c' ? `j${message.error}\n"Command c not found"` : 'cinvalid bridge message: x');
    };
    const doc = documentWith(blocked, { reply });
    const pending = doc.run(`[window.__CVN_BRIDGE__.invoke('plugin:a|b', { n: 1 }), window.__CVN_BRIDGE__.invoke('plugin:a|c')]`);
    const results = [await settle(pending[0]), await settle(pending[1])];
    const messages = doc.posted.map(messageOf);
    doc.run("window.__CVN_BRIDGE__.invoke('plugin:a|later')");
    await tick(20);
    out.fallback = { messages, results, fetches: doc.fetches.length, posted: doc.posted.length, console: doc.console,
                     later: messageOf(doc.posted[2]), source: doc.posted[0].split('\n').slice(0, 3) };
  }

  {
    // A frame inside the page says so on both transports, whatever it claims itself.
    const doc = documentWith(blocked, { inner: true, reply: text => Promise.resolve(`j${messageOf(text).callback}\nnull`) });
    await settle(doc.run("window.__CVN_BRIDGE__.invoke('c', {}, { headers: { 'Cvn-Frame': 'top' } })"));
    await settle(doc.run("window.__CVN_BRIDGE__.invoke('c')"));
    out.innerFrame = { fetched: doc.fetches[0].headers['cvn-frame'], posted: doc.posted.map(text => text.split('\n')[2]) };
  }

  {
    // The dispatcher is the transport itself, defined before invoke is: a page's first call goes out
    // at once, with nothing to wait for.
    const doc = documentWith(() => ok('delivered'));
    const pending = doc.run("window.__CVN_BRIDGE__.invoke('early')");
    const atOnce = doc.fetches.length;
    const result = await settle(pending);
    out.queue = { atOnce, same: doc.run('window.__CVN_BRIDGE__.ipc === window.__CVN_BRIDGE__.postMessage'), result };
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

  {
    // Read in the same turn as the document-start scripts, then once that turn is over.
    const doc = documentWith(() => ok(null));
    const sameTurn = doc.run('window.Notification.permission');
    await tick(0);
    out.permission = { sameTurn, later: doc.run('window.Notification.permission'),
                       enumerable: doc.run('Object.keys(window.Notification)'), fetches: doc.fetches.length };
  }
  return out;
}
"""

RUN_SCENARIOS = r"""
scenarios().then(out => process.stdout.write(JSON.stringify(out)), error => {
  process.stderr.write(String(error && error.stack || error));
  process.exit(1);
});
"""


def run_page_scripts(key, scenarios=BRIDGE_SCENARIOS):
    """What the page-script scenarios observed, run under node with `key` as the invoke key, on the
    scripts the program makes for that key."""
    made = subprocess.run([os.environ["CVN_PAGE_SCRIPTS"], key], capture_output=True, check=True, timeout=60)
    with tempfile.TemporaryDirectory() as folder:
        driver = os.path.join(folder, "driver.js")
        with open(driver, "w") as f:
            f.write(FAKE_ENGINE + scenarios + RUN_SCENARIOS)
        scripts = os.path.join(folder, "scripts.json")
        with open(scripts, "wb") as f:
            f.write(made.stdout)
        done = subprocess.run(["node", driver, SOURCE_DIR, key, scripts], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)
