// Measurement loops of the bridge benchmark. Each case runs the product's path and its bare
// baselines in turn, round after round, so that drift in the machine hits all of them alike.
'use strict';
(() => {
  const bridge = window.__CVN_BRIDGE__;
  // Granted to this origin and served by the notification service, which answers it at once: the
  // request passes the key check, the gate and the routing, and its answer comes back.
  const command = 'plugin:notification|is_permission_granted';
  const now = () => performance.now();

  // Awaited as a page awaits it. A call that fails fails the case: it is not a fast round trip.
  const product = payload => bridge.invoke(command, payload);
  const bareFetch = (payload, extra, path = 'echo') => {
    const bytes = payload instanceof ArrayBuffer;
    const headers = Object.assign({ 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' }, extra);
    return fetch('bench://localhost/' + path, { method: 'POST', headers, body: bytes ? payload : JSON.stringify(payload) });
  };
  const bare = payload => bareFetch(payload).then(response => response.json());
  // The same request with headers shaped like the bridge's (values of the same length).
  const bridgeHeaders = { 'Cvn-Callback': '4294967295', 'Cvn-Error': '4294967295', 'Cvn-Invoke-Key': 'x'.repeat(20) };
  const bareWithHeaders = payload => bareFetch(payload, bridgeHeaders).then(response => response.json());
  // The whole exchange shaped like the bridge's: its URL and headers, an answer with the bridge's
  // headers (the handler adds them for a path like a command's), both headers read.
  const bareShaped = payload => bareFetch(payload, bridgeHeaders, 'plugin%3Anotification%7Cis_permission_granted')
    .then(response => {
      response.headers.get('Cvn-Status');
      response.headers.get('Content-Type');
      return response.json();
    });

  // The same, sent from a script world of its own through an event and answered through another,
  // as the bridge's page half and its world exchange them.
  const worldWaiting = new Map();
  let nextWorldId = 1;
  window.addEventListener('bench:answer', event => {
    const text = event.detail;
    const first = text.indexOf('\n');
    const second = text.indexOf('\n', first + 1);
    const id = +text.slice(0, first);
    const resolve = worldWaiting.get(id);
    worldWaiting.delete(id);
    if (resolve) resolve(JSON.parse(text.slice(second + 1)));
  });
  const bareFromWorld = payload => new Promise(resolve => {
    const id = nextWorldId++;
    worldWaiting.set(id, resolve);
    const detail = payload instanceof ArrayBuffer ? { id: String(id), body: new Uint8Array(payload) } : String(id);
    window.dispatchEvent(new CustomEvent('bench:request', { detail }));
  });

  // The bridge without its page half: the page sends the request event itself, in the page half's
  // format, and takes the answer before the page half sees it. What is left is the bridge's own
  // world, the crossings and the native side.
  const ownWaiting = new Map();
  let nextOwnId = 1;
  window.addEventListener('cvn:bridge-answer', event => {
    const text = event.detail;
    if (typeof text !== 'string' || text[0] !== 's') return;
    const split = text.indexOf('\n', 1);
    const id = +text.slice(1, split);
    const resolve = ownWaiting.get(id);
    if (resolve === undefined) return;  // one of the page half's
    event.stopImmediatePropagation();
    ownWaiting.delete(id);
    resolve(JSON.parse(text.slice(split + 3)));
  }, true);
  const ownWorld = () => new Promise(resolve => {
    const id = nextOwnId;
    nextOwnId += 2;
    ownWaiting.set(id, resolve);
    window.dispatchEvent(new CustomEvent('cvn:bridge-request',
      { detail: 'plugin%3Anotification%7Cis_permission_granted\n' + id + '\n' + (id + 1) + '\n[]\n{}' }));
  });

  // The bare script-message round trip: the native side answers by evaluating benchReply(id).
  const waiting = new Map();
  let nextId = 1;
  window.benchReply = id => {
    const resolve = waiting.get(id);
    waiting.delete(id);
    if (resolve) resolve(null);
  };
  const bareMessage = (prefix = '') => new Promise(resolve => {
    const id = nextId++;
    waiting.set(id, resolve);
    window.webkit.messageHandlers.benchEcho.postMessage(prefix + id);
  });
  // Answered by a call with the request's identifier and a value, as the bridge's answers are.
  const bareMessageWithValue = () => bareMessage('v');
  // Answered by a call of one fixed function with the identifier and the value's JSON text.
  const bareMessageCalled = () => bareMessage('f');
  // Answered by the message's own reply, a text read as JSON.
  const bareMessageReplied = () => window.webkit.messageHandlers.benchEchoReply.postMessage('1').then(JSON.parse);

  async function sequential(call, payload, count) {
    const started = now();
    for (let i = 0; i < count; i++) await call(payload);
    return (now() - started) / count;  // ms per call
  }

  async function inFlight(call, payload, count, width) {
    let started = 0;
    const worker = async () => {
      while (started < count) {
        started++;
        await call(payload);
      }
    };
    const begun = now();
    await Promise.all(Array.from({ length: width }, worker));
    return count / ((now() - begun) / 1000);  // calls per second
  }

  function buffer(size) {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 4096) bytes[i] = i & 0xff;
    return bytes.buffer;
  }

  // Each case names its sides: the product's path first, then the baselines it is read against.
  const cases = {
    latency: { sides: { product, headers: bareWithHeaders, world: bareFromWorld, ownWorld, bare }, measure: (call, o) => sequential(call, {}, o.count) },
    throughput: { sides: { product, world: bareFromWorld, shaped: bareShaped, bare }, measure: (call, o) => inFlight(call, {}, o.count, o.width) },
    payload: { sides: { product, world: bareFromWorld, bare }, measure: (call, o) => sequential(call, o.buffer, o.count) },
    message: {
      sides: {
        product, answerShape: bareMessageWithValue, called: bareMessageCalled, replied: bareMessageReplied,
        bare: () => bareMessage(),
      },
      measure: (call, o) => sequential(call, {}, o.count),
    },
  };

  async function run(name, options) {
    const benchCase = cases[name];
    const o = Object.assign({}, options);
    if (o.size) o.buffer = buffer(o.size);
    const payload = o.buffer || {};
    const names = Object.keys(benchCase.sides);
    const result = { sample: {} };
    for (const side of names) {
      result[side] = [];
      result.sample[side] = await benchCase.sides[side](payload);
    }
    // Warm every path before anything is timed.
    for (let i = 0; i < (o.warmup || 0); i++) {
      for (const side of names) await benchCase.sides[side](payload);
    }
    // Each round starts with the next side, so no side always runs right after the same other.
    for (let round = 0; round < o.rounds; round++) {
      for (let i = 0; i < names.length; i++) {
        const side = names[(round + i) % names.length];
        // One side only when profiling it; the others then read 1.
        result[side].push(o.side && o.side !== side ? 1 : await benchCase.measure(benchCase.sides[side], o));
      }
    }
    return JSON.stringify(result);
  }

  window.cvnBench = Object.freeze({ run });
})();
