// What a web engine gives a document, made in a bare context for the bridge's scripts: events on
// the window, fetch with Headers and Response, a message channel to the native side, and what a
// drop of files meets (the element under a point, files, drag events). Written as the engine's own
// code is: with built-ins it took before any page script ran, reading a request's options the way
// the engine does (every member by name, through the prototype chain), so that a page's getters
// and replaced methods run where they would run in a real document.
// `engine` (not a page's) holds what reached the native side.
(() => {
  const apply = Reflect.apply;
  const ownKeys = Reflect.ownKeys;
  const NativePromise = Promise;
  const NativeWeakMap = WeakMap;
  const NativeError = TypeError;
  const mapGet = WeakMap.prototype.get;
  const mapSet = WeakMap.prototype.set;
  const toText = String;
  const create = Object.create;
  const lower = String.prototype.toLowerCase;
  const internal = new NativeWeakMap();
  const own = object => apply(mapGet, internal, [object]);
  const keep = (object, state) => apply(mapSet, internal, [object, state]);
  const append = (list, value) => { list[list.length] = value; };

  class Event {
    constructor(type, init) {
      keep(this, { type: toText(type), stopped: false, cancelled: false, detail: init == null ? null : init.detail,
                   cancelable: init != null && init.cancelable === true });
    }
    get type() { return own(this).type; }
    stopImmediatePropagation() { own(this).stopped = true; }
    preventDefault() { if (own(this).cancelable) own(this).cancelled = true; }
  }
  class CustomEvent extends Event {
    get detail() { return own(this).detail; }
  }
  class EventTarget {
    addEventListener(type, listener) {
      let state = own(this);
      if (state === undefined) keep(this, state = { listeners: [] });
      append(state.listeners, { type: toText(type), listener });
    }
    dispatchEvent(event) {
      const state = own(this);
      const listeners = state === undefined ? [] : state.listeners;
      for (let i = 0; i < listeners.length; i++) {
        if (listeners[i].type !== own(event).type) continue;
        apply(listeners[i].listener, this, [event]);
        if (own(event).stopped) break;
      }
      return !own(event).cancelled;
    }
  }
  // Enough of a document for a drop: what lies under a point is the test's to say (engine.atPoint).
  class Node extends EventTarget {}
  class Element extends Node {
    get shadowRoot() { return null; }
  }
  class HTMLElement extends Element {}
  class HTMLIFrameElement extends HTMLElement {}
  class HTMLFrameElement extends HTMLElement {}
  class HTMLObjectElement extends HTMLElement {}
  class HTMLEmbedElement extends HTMLElement {}
  class Document extends Node {
    elementFromPoint() { return engine.atPoint; }
  }
  class ShadowRoot extends Node {
    elementFromPoint() { return null; }
  }
  class File {
    constructor(parts, name, init) { keep(this, { name: toText(name), type: toText(init.type) }); }
    get name() { return own(this).name; }
    get type() { return own(this).type; }
  }
  class DataTransferItemList {
    constructor() { keep(this, { files: [] }); }
    add(file) { append(own(this).files, file); }
  }
  class DataTransfer {
    constructor() { keep(this, { items: new DataTransferItemList(), effectAllowed: 'none' }); }
    get items() { return own(this).items; }
    get files() { return own(own(this).items).files; }
    get effectAllowed() { return own(this).effectAllowed; }
    set effectAllowed(value) { own(this).effectAllowed = toText(value); }
  }
  class DragEvent extends Event {
    constructor(type, init) {
      super(type, init);
      own(this).dataTransfer = init.dataTransfer;
    }
    get dataTransfer() { return own(this).dataTransfer; }
  }
  // The window is an event target; this context's global cannot take another prototype, so it
  // reads the two methods from the prototype each time, as inheriting them would.
  for (const name of ['addEventListener', 'dispatchEvent']) {
    Object.defineProperty(globalThis, name, { get: () => EventTarget.prototype[name] });
  }

  class Headers {
    constructor() { keep(this, { names: [], values: [] }); }
    append(name, value) {
      const state = own(this);
      append(state.names, apply(lower, toText(name), []));
      append(state.values, toText(value));
    }
    set(name, value) {
      const state = own(this);
      const wanted = apply(lower, toText(name), []);
      const names = [];
      const values = [];
      for (let i = 0; i < state.names.length; i++) {
        if (state.names[i] !== wanted) { append(names, state.names[i]); append(values, state.values[i]); }
      }
      append(names, wanted);
      append(values, toText(value));
      state.names = names;
      state.values = values;
    }
    get(name) {
      const state = own(this);
      const wanted = apply(lower, toText(name), []);
      for (let i = 0; i < state.names.length; i++) if (state.names[i] === wanted) return state.values[i];
      return null;
    }
  }
  class Response {
    constructor(headers, body) { keep(this, { headers, body }); }
    get headers() { return own(this).headers; }
    text() { return NativePromise.resolve(own(this).body); }
    arrayBuffer() { return NativePromise.resolve(new ArrayBuffer(0)); }
  }

  const engine = { fetches: [], posts: [], blocked: false, channel: [], atPoint: null };
  const members = ['body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method', 'mode',
                   'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window'];

  // The request's headers as the engine reads them: a Headers object's list, or a record's own
  // keys, each value made a string.
  function headerList(given) {
    const list = [];
    const state = given === undefined ? undefined : own(given);
    if (state !== undefined && state.names !== undefined) {
      for (let i = 0; i < state.names.length; i++) append(list, state.names[i] + ': ' + state.values[i]);
      return list;
    }
    if (given === undefined || given === null) return list;
    const names = ownKeys(given);
    for (let i = 0; i < names.length; i++) {
      append(list, apply(lower, toText(names[i]), []) + ': ' + toText(given[names[i]]));
    }
    return list;
  }

  function fetch(url, init) {
    const read = create(null);
    for (let i = 0; i < members.length; i++) read[members[i]] = init == null ? undefined : init[members[i]];
    const request = { url: toText(url), headers: headerList(read.headers), body: read.body };
    append(engine.fetches, request);
    if (engine.blocked) return NativePromise.reject(new NativeError('refused by the content security policy'));
    const answer = new Headers();
    answer.append('Cvn-Status', 'ok');
    answer.append('Content-Type', 'application/json');
    return NativePromise.resolve(new Response(answer, '{"answered":' + engine.fetches.length + '}'));
  }

  const listeners = [];
  const webview = {
    postMessage(message) { append(engine.posts, toText(message)); },
    addEventListener(type, listener) { if (type === 'message') append(listeners, listener); },
  };
  // The native side's reply to a posted message.
  engine.reply = text => {
    for (let i = 0; i < listeners.length; i++) listeners[i]({ data: text });
  };

  let next = 1;
  Object.assign(globalThis, {
    Event, CustomEvent, EventTarget, Headers, Response, fetch, engine, Node, Element, HTMLElement, HTMLIFrameElement,
    HTMLFrameElement, HTMLObjectElement, HTMLEmbedElement, Document, ShadowRoot, File, DataTransferItemList,
    DataTransfer, DragEvent,
    document: new Document(),
    window: globalThis,
    top: globalThis,
    chrome: { webview },
    console: { warn() {}, error() {}, log() {} },
    queueMicrotask: task => { NativePromise.resolve().then(task); },
    crypto: {
      getRandomValues(array) {
        for (let i = 0; i < array.length; i++) array[i] = next++;
        return array;
      },
    },
  });
})();
