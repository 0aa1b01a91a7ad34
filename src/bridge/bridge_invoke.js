// The transport: sends bridge messages over the ipc scheme, or through window.ipc.postMessage once
// the scheme has failed at the network level in this document. The invoke key lives only in this
// closure; everything the page could replace later (fetch, JSON, prototypes) is captured now and
// called as it was (neither uses `this`), and the objects that carry the key have no prototype to
// hook into.
;(function () {
  const key = __CVN_INVOKE_KEY__;
  const bridge = window.__CVN_BRIDGE__;
  const fetch = window.fetch;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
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
  const serialize = Symbol.for('cvn.serialize');
  const channelFetch = 'plugin:__channel__|fetch';
  let schemeBlocked = false;

  function isBytes(payload) {
    return isView(payload) || isArray(payload) || payload instanceof NativeArrayBuffer;
  }

  function toBytes(payload) {
    if (payload instanceof NativeArrayBuffer) return payload;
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

  function headerRecord(options) {
    const headers = create(null);
    const given = options && options.headers;
    if (given) {
      const pairs = typeof given.forEach === 'function' && !isArray(given) && typeof given.entries === 'function'
        ? arrayFrom(given.entries())
        : isArray(given) ? given : keysOf(given).map(name => [name, given[name]]);
      for (const [name, value] of pairs) headers[name] = String(value);
    }
    return headers;
  }

  // A page calls the same few commands again and again; their URLs are built once. A plain object
  // without a prototype, because the page could replace the methods of a Map and send the key
  // elsewhere.
  let commandUrls = create(null);
  let commandUrlCount = 0;
  function commandUrl(cmd) {
    const name = String(cmd);
    let url = commandUrls[name];
    if (url === undefined) {
      if (commandUrlCount >= 256) {
        commandUrls = create(null);
        commandUrlCount = 0;
      }
      url = 'ipc://localhost/' + encode(name);
      commandUrls[name] = url;
      commandUrlCount++;
    }
    return url;
  }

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

  function viaScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const bytes = isBytes(payload);
    const headers = options ? headerRecord(options) : create(null);
    headers['Content-Type'] = bytes ? 'application/octet-stream' : 'application/json';
    headers['Cvn-Callback'] = String(callback);
    headers['Cvn-Error'] = String(error);
    headers['Cvn-Invoke-Key'] = key;
    const init = create(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = bytes ? toBytes(payload) : toJson(payload === undefined ? null : payload);
    fetch(commandUrl(cmd), init).then(
      response => {
        const headers = response.headers;
        const id = headers.get('Cvn-Status') === 'ok' ? callback : error;
        const given = headers.get('Content-Type') || '';
        const type = given === 'application/json' ? given : given.split(',')[0].split(';')[0].trim();
        const body = type === 'application/json' ? response.json()
          : type === 'text/plain' ? response.text() : response.arrayBuffer();
        // Not returned: nothing waits on the outer promise, and adopting this one would cost it
        // two more turns of the microtask queue.
        body.then(data => bridge.runCallback(id, data), failure => bridge.runCallback(error, String(failure)));
      },
      () => {
        // A network-level failure (a content security policy that blocks the scheme, for one); an
        // HTTP error status never gets here.
        if (cmd === channelFetch) {
          bridge.runCallback(error, 'the ipc scheme is not reachable from this document');
          return;
        }
        if (!schemeBlocked) {
          schemeBlocked = true;
          console.warn('corvinelle: the ipc scheme is not reachable from this document; ' +
                                'using postMessage for its bridge calls from now on');
        }
        viaPostMessage(message);
      });
  }

  // The message is written out around its parts: the page's values go through the replacer, which
  // looks at them with operators a page can hook (instanceof, a symbol lookup, toJSON), so the key
  // and the objects that hold it never pass through it, nor through anything else a page can reach.
  const keyMember = '"__cvnInvokeKey":' + stringify(key);
  function member(name, value) {
    const json = toJson(value);
    return json === undefined ? '' : '"' + name + '":' + json + ',';
  }

  function viaPostMessage(message) {
    let options = '"options":{"customProtocolIpcBlocked":' + schemeBlocked + '},';
    if (message.options) {
      const copy = create(null);
      for (const name of keysOf(message.options)) copy[name] = message.options[name];
      copy.customProtocolIpcBlocked = schemeBlocked;
      options = member('options', copy);
    }
    window.ipc.postMessage('{' + member('cmd', message.cmd) + member('callback', message.callback) +
      member('error', message.error) + member('payload', message.payload) + options + keyMember + '}');
  }

  Object.defineProperty(bridge, 'postMessage', {
    value: function postMessage(message) {
      if (schemeBlocked && message.cmd !== channelFetch) viaPostMessage(message);
      else viaScheme(message);
    },
    enumerable: true
  });
})();
