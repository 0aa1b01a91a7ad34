// The page's half of the transport. It holds nothing secret: the invoke key lives only in the
// keyed half, in the bridge's own script world where the engine has one, and that half sends every
// keyed request for this one. What crosses between the two is the page's own data: a scheme request
// goes over as a `cvn:bridge-request` event, a bridge message through window.ipc.postMessage, and
// both answers come back as `cvn:bridge-answer` events on this document's window, so an answer
// reaches the document that asked and no other. The built-ins used here are taken now, so a page
// that replaces them later does not change what its calls send.
;(function () {
  const bridge = window.__CVN_BRIDGE__;
  const target = window;
  // Where the keyed half shares this world, it takes posted messages itself.
  const post = bridge.keyedPost || window.ipc.postMessage;
  const apply = Reflect.apply;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const stopImmediatePropagation = Event.prototype.stopImmediatePropagation;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const NativeCustomEvent = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const toText = String;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const arrayFrom = Array.from;
  const entriesOf = Object.fromEntries;
  const create = Object.create;
  const keysOf = Object.keys;
  const prototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const NativeArrayBuffer = ArrayBuffer;
  const NativeUint8Array = Uint8Array;
  const NativeMap = Map;
  const sliceOf = String.prototype.slice;
  const indexOf = String.prototype.indexOf;
  const serialize = Symbol.for('cvn.serialize');
  const channelFetch = 'plugin:__channel__|fetch';
  let schemeBlocked = false;
  // Scheme requests waiting for their answer, by callback identifier.
  const inFlight = create(null);

  const slice = (text, from, to) => apply(sliceOf, text, [from, to]);
  const find = (text, what, from) => apply(indexOf, text, [what, from]);

  function isBytes(payload) {
    return isView(payload) || isArray(payload) || payload instanceof NativeArrayBuffer;
  }

  // The bytes of a payload, exactly: a view's own range, not the whole buffer behind it. Always a
  // view, which the engine copies into the other world at less than half the cost of a buffer.
  function toBytes(payload) {
    if (payload instanceof NativeArrayBuffer) return new NativeUint8Array(payload);
    if (isView(payload)) return new NativeUint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    return new NativeUint8Array(payload);
  }

  function replacer(_name, value) {
    if (value !== null && typeof value === 'object' && typeof value[serialize] === 'function') return value[serialize]();
    if (value instanceof NativeMap) return entriesOf(value.entries());
    if (value instanceof NativeUint8Array) return arrayFrom(value);
    if (value instanceof NativeArrayBuffer) return arrayFrom(new NativeUint8Array(value));
    return value;
  }

  // The caller's headers as a list of [name, text] pairs. Names must be strings; values are turned
  // into text here, once.
  function headerPairs(options) {
    const given = options.headers;
    if (given === undefined || given === null) return [];
    const pairs = typeof given.forEach === 'function' && !isArray(given) && typeof given.entries === 'function'
      ? arrayFrom(given.entries())
      : isArray(given) ? given : keysOf(given).map(name => [name, given[name]]);
    const list = [];
    for (let i = 0; i < pairs.length; i++) {
      const name = pairs[i][0];
      if (typeof name !== 'string') throw new TypeError('bridge header names must be strings');
      list[i] = [name, toText(pairs[i][1])];
    }
    return list;
  }

  const commandPath = cmd => encode(toText(cmd));

  // No enumerable keys, own or inherited: then stringify has no member to write.
  function isEmpty(value) {
    for (const _ in value) return false;
    return true;
  }

  // A value as JSON, as a stringify with the replacer writes it, but without the replacer where it
  // has nothing to replace, since calling back into script for every value is what costs: plain
  // values, and the empty plain object a call without arguments sends (one with no toJSON and no
  // serialize method to call).
  function toJson(value) {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return stringify(value);
    if (typeof value === 'object' && prototypeOf(value) === ObjectPrototype && typeof value.toJSON !== 'function' &&
        typeof value[serialize] !== 'function' && isEmpty(value)) {
      return '{}';
    }
    return stringify(value, replacer);
  }

  function send(type, detail) {
    const init = create(null);
    init.detail = detail;
    apply(dispatchEvent, target, [new NativeCustomEvent(type, init)]);
  }

  // The request crosses as one string, "<command path>\n<callback>\n<error>\n<headers>\n<body>",
  // which the other world reads without a copy; a raw-bytes body goes beside its head.
  function viaScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const head = commandPath(cmd) + '\n' + toText(callback) + '\n' + toText(error) + '\n' +
      (options ? stringify(headerPairs(options)) : '[]') + '\n';
    const body = isBytes(payload) ? toBytes(payload) : toJson(payload === undefined ? null : payload);
    inFlight[callback] = message;
    if (typeof body === 'string') {
      send('cvn:bridge-request', head + body);
      return;
    }
    const detail = create(null);
    detail.head = head;
    detail.body = body;
    send('cvn:bridge-request', detail);
  }

  // The message is written out around its parts: the page's values go through the replacer.
  function member(name, value) {
    const json = toJson(value);
    return json === undefined ? '' : '"' + name + '":' + json + ',';
  }

  function viaPostMessage(message) {
    let options = '{"customProtocolIpcBlocked":' + schemeBlocked + '}';
    if (message.options) {
      const copy = create(null);
      const names = keysOf(message.options);
      for (let i = 0; i < names.length; i++) copy[names[i]] = message.options[names[i]];
      if (copy.headers !== undefined && copy.headers !== null) copy.headers = entriesOf(headerPairs(copy));
      copy.customProtocolIpcBlocked = schemeBlocked;
      options = toJson(copy);
    }
    post('{' + member('cmd', message.cmd) + member('callback', message.callback) + member('error', message.error) +
      member('payload', message.payload) + '"options":' + options + '}');
  }

  // A scheme request the other world could not send: a content security policy or a header the
  // engine refuses. This document uses postMessage from now on; the channel fetch has no other way.
  function onBlocked(message) {
    if (message.cmd === channelFetch) {
      bridge.runCallback(message.error, 'the ipc scheme is not reachable from this document');
      return;
    }
    if (!schemeBlocked) {
      schemeBlocked = true;
      console.warn('corvinelle: the ipc scheme is not reachable from this document; ' +
                   'using postMessage for its bridge calls from now on');
    }
    viaPostMessage(message);
  }

  // "s<callback>\n" then "o" or "e" for the status, then how the body reads: "j" JSON, "t" text,
  // "b" raw bytes (those come as an object with the bytes beside the head).
  function onSchemeAnswer(head, body) {
    const split = find(head, '\n', 1);
    const callback = slice(head, 1, split);
    const message = inFlight[callback];
    if (message === undefined) return;  // not a request of this document
    delete inFlight[callback];
    const id = head[split + 1] === 'o' ? message.callback : message.error;
    const kind = head[split + 2];
    if (kind !== 'j') {
      bridge.runCallback(id, kind === 't' ? slice(head, split + 3) : body);
      return;
    }
    let value;
    try {
      value = parse(slice(head, split + 3));
    } catch (failure) {
      bridge.runCallback(message.error, toText(failure));
      return;
    }
    bridge.runCallback(id, value);
  }

  // "j<id>\n<JSON>" and "b<id>\n<JSON array of bytes>" answer a bridge message, "c<text>" is the
  // native side's description of a message it could not read.
  function onMessageAnswer(text) {
    if (text[0] === 'c') {
      console.error(slice(text, 1));
      return;
    }
    const split = find(text, '\n', 1);
    const value = parse(slice(text, split + 1));
    bridge.runCallback(+slice(text, 1, split), text[0] === 'b' ? new NativeUint8Array(value).buffer : value);
  }

  apply(addEventListener, target, ['cvn:bridge-answer', event => {
    apply(stopImmediatePropagation, event, []);
    const detail = apply(detailOf, event, []);
    if (typeof detail !== 'string') {
      if (detail !== null && typeof detail === 'object' && typeof detail.head === 'string') {
        onSchemeAnswer(detail.head, detail.body);
      }
      return;
    }
    if (detail[0] === 's') {
      onSchemeAnswer(detail);
    } else if (detail[0] === 'x') {
      const callback = slice(detail, 1);
      const message = inFlight[callback];
      if (message === undefined) return;
      delete inFlight[callback];
      onBlocked(message);
    } else {
      onMessageAnswer(detail);
    }
  }]);

  Object.defineProperty(bridge, 'postMessage', {
    value: function postMessage(message) {
      try {
        if (schemeBlocked && message.cmd !== channelFetch) viaPostMessage(message);
        else viaScheme(message);
      } catch (failure) {
        delete inFlight[message.callback];
        bridge.runCallback(message.error, toText(failure));
      }
    },
    enumerable: true
  });
})();
