// The keyed half of the transport where the engine runs every script in the page's own world, so
// page code shares these globals and prototypes. The invoke key is held in this closure only: every
// built-in it meets is taken before any page script runs, every object it is written into has no
// prototype, and it is handed to nothing but the engine's own fetch and message functions, so a
// page that replaces a global, a prototype's method or getter, or listens for the same events,
// sees its own data and never the key. The page's half hands its requests over as events and gets
// its answers back as events on the same window; posted messages go through `keyedPost` on the
// bridge's internal object, which adds the key and gives nothing back, and the native side hands a
// drop's files over through its `dropFiles`.
(() => {
  const key = __CVN_INVOKE_KEY__;
  const bridgeUrl = __CVN_BRIDGE_URL__;
  const messageLimit = __CVN_MESSAGE_LIMIT__;

  const apply = Reflect.apply;
  const create = Object.create;
  const defineProperty = Object.defineProperty;
  const toText = String;
  const isView = ArrayBuffer.isView;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const max = Math.max;
  const sliceOf = String.prototype.slice;
  const indexOf = String.prototype.indexOf;
  const splitOf = String.prototype.split;
  const trimOf = String.prototype.trim;
  const charCodeAt = String.prototype.charCodeAt;
  const exec = RegExp.prototype.exec;
  const then = Promise.prototype.then;
  const addEventListener = EventTarget.prototype.addEventListener;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const stopImmediatePropagation = Event.prototype.stopImmediatePropagation;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const NativeCustomEvent = CustomEvent;
  const nativeFetch = fetch;
  const NativeHeaders = Headers;
  const appendHeader = Headers.prototype.append;
  const setHeader = Headers.prototype.set;
  const getHeader = Headers.prototype.get;
  const headersOf = Object.getOwnPropertyDescriptor(Response.prototype, 'headers').get;
  const textOf = Response.prototype.text;
  const bytesOf = Response.prototype.arrayBuffer;
  const hasInstance = Function.prototype[Symbol.hasInstance];
  const NativeDataTransfer = DataTransfer;
  const itemsOf = Object.getOwnPropertyDescriptor(DataTransfer.prototype, 'items').get;
  const setEffectAllowed = Object.getOwnPropertyDescriptor(DataTransfer.prototype, 'effectAllowed').set;
  const addItem = DataTransferItemList.prototype.add;
  const NativeDragEvent = DragEvent;
  const NativeFile = File;
  const NativeError = Error;
  const page = document;
  const documentPoint = Document.prototype.elementFromPoint;
  const shadowPoint = ShadowRoot.prototype.elementFromPoint;
  const shadowRootOf = Object.getOwnPropertyDescriptor(Element.prototype, 'shadowRoot').get;
  const frameClasses = [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement, HTMLEmbedElement];
  const logError = console.error;
  const log = console;
  const fetchPath = encodeURIComponent('plugin:__channel__|fetch');
  const target = window;
  const bridge = window.__CVN_BRIDGE__;
  const channel = window.chrome && window.chrome.webview;
  const nativePost = channel ? channel.postMessage : undefined;

  const slice = (text, from, to) => apply(sliceOf, text, [from, to]);
  const find = (text, what, from) => apply(indexOf, text, [what, from]);
  const keyMember = '"__cvnInvokeKey":' + stringify(key);
  // Whether this is the page's top document, which is where the native side can reach it later.
  const frame = window.top === window ? 'top' : 'inner';

  function answer(detail) {
    const init = create(null);
    init.detail = detail;
    apply(dispatchEvent, target, [new NativeCustomEvent('cvn:bridge-answer', init)]);
  }

  const isSpace = c => c === 32 || c === 9 || c === 10 || c === 13;

  // A bridge message with the key added as its last member, which is the one the native side
  // reads; a text that is not an object is left as it is, and stays malformed.
  function keyed(text) {
    let end = text.length - 1;
    while (end >= 0 && isSpace(apply(charCodeAt, text, [end]))) end--;
    if (end < 0 || text[end] !== '}') return text;
    let before = end - 1;
    while (before >= 0 && isSpace(apply(charCodeAt, text, [before]))) before--;
    return slice(text, 0, end) + (before >= 0 && text[before] !== '{' ? ',' : '') + keyMember + '}';
  }

  // Posted messages are bounded here, before the engine copies them to the native side: each in
  // size, and those of this document waiting for their answers together. A message is known by the
  // two identifiers the page's half writes at its start; its answer names one of them.
  const limitText = (messageLimit / 1048576) + ' MiB';
  const tooLarge = 'bridge message too large: the limit is ' + limitText;
  const tooMany = 'too many bridge messages in flight: the limit is ' + limitText + ' at once per document';
  const leastCost = 256;
  const idsOf = /^\{"cmd":"(?:[^"\\]|\\.)*","callback":(\d+),"error":(\d+)[,}]/;
  const waiting = create(null);
  let inFlight = 0;

  function settle(id) {
    const entry = waiting[id];
    if (entry === undefined) return;
    delete waiting[entry.callback];
    delete waiting[entry.error];
    inFlight -= entry.cost;
  }

  function keyedPost(given) {
    const text = toText(given);
    const found = apply(exec, idsOf, [slice(text, 0, 4096)]);
    const refuse = why => answer(found !== null ? 'j' + found[2] + '\n' + stringify(why) : 'c' + why);
    if (text.length > messageLimit) return refuse(tooLarge);
    const cost = max(text.length, leastCost);
    if (inFlight + cost > messageLimit) return refuse(tooMany);
    const sent = keyed(text);
    apply(nativePost, channel, [sent]);
    if (found === null) return;  // not the page half's: its answer cannot be told apart
    settle(found[1]);
    settle(found[2]);
    const entry = create(null);
    entry.callback = found[1];
    entry.error = found[2];
    entry.cost = cost;
    waiting[found[1]] = entry;
    waiting[found[2]] = entry;
    inFlight += cost;
  }

  // The native side answers a posted message on the same channel, to the top document only; a
  // frame's messages would go where nobody answers, so a frame is told at once.
  const fromFrame = 'bridge messages cannot be posted from a frame here: only the ipc scheme carries its calls';
  if (frame !== 'top') {
    defineProperty(bridge, 'keyedPost', { value: () => { throw new Error(fromFrame); } });
  } else if (typeof nativePost === 'function') {
    apply(channel.addEventListener, channel, ['message', event => {
      const reply = event.data;
      if (typeof reply !== 'string') return;
      if (reply[0] === 'j' || reply[0] === 'b') settle(slice(reply, 1, find(reply, '\n', 1)));
      answer(reply);
    }]);
    defineProperty(bridge, 'keyedPost', { value: keyedPost });
  }

  // Files dropped from another program, which the native side read and holds for this document:
  // `files` names each by the identifier its bytes wait under. Only the top document's own content
  // gets them, never a frame inside it: the element under the point is asked for with the engine's
  // own functions, the bytes are fetched with the key, and the page then sees the drag as the
  // engine shows one: enter and over at the point, and the drop where the page took it by
  // cancelling the over, a leave where it did not. The page may call this too: it fetches only the
  // files dropped on its own document, which it is given anyway. A page that makes its own frame
  // look like another element gets the files over it, as a cover over the frame would.
  const isFrame = element => {
    for (let i = 0; i < frameClasses.length; i++) if (apply(hasInstance, frameClasses[i], [element])) return true;
    return false;
  };
  function fetchDropped(file) {
    const headers = create(null);
    headers['Content-Type'] = 'application/json';
    headers['Cvn-Callback'] = '0';
    headers['Cvn-Error'] = '0';
    headers['Cvn-Invoke-Key'] = key;
    headers['Cvn-Frame'] = frame;
    headers['Cvn-Channel-Id'] = file.id;
    const init = create(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = 'null';
    return apply(then, nativeFetch(bridgeUrl + fetchPath, init), [response => {
      if (apply(getHeader, apply(headersOf, response, []), ['Cvn-Status']) !== 'ok') {
        return apply(then, apply(textOf, response, []), [text => { throw new NativeError(text); }]);
      }
      return apply(then, apply(bytesOf, response, []), [body => {
        const options = create(null);
        options.type = file.type;
        options.lastModified = file.lastModified;
        return new NativeFile([body], file.name, options);
      }]);
    }]);
  }
  function dropFiles(x, y, given) {
    if (frame !== 'top') return;
    x = +x;
    y = +y;
    let at = apply(documentPoint, page, [x, y]);
    // Into open shadow trees, where a frame may sit as well.
    for (let root; at !== null && (root = apply(shadowRootOf, at, [])) !== null;) {
      const inner = apply(shadowPoint, root, [x, y]);
      if (inner === null || inner === at) break;
      at = inner;
    }
    if (at === null || isFrame(at)) return;
    // Each read once, as a primitive, and joined by hand: an array's methods are the page's.
    const count = given.length >>> 0;
    const files = create(null);
    for (let i = 0; i < count; i++) {
      const file = given[i];
      const own = create(null);
      own.id = toText(file.id);
      own.name = toText(file.name);
      own.type = toText(file.type);
      own.lastModified = +file.lastModified;
      files[i] = own;
    }
    const made = create(null);
    let left = count;
    let failed = false;
    const fail = failure => {
      if (failed) return;
      failed = true;
      apply(logError, log, ['corvinelle: the dropped files did not arrive:', failure]);
    };
    const dispatch = () => {
      const transfer = new NativeDataTransfer();
      const items = apply(itemsOf, transfer, []);
      for (let i = 0; i < count; i++) apply(addItem, items, [made[i]]);
      apply(setEffectAllowed, transfer, ['copy']);
      const event = type => {
        const init = create(null);
        init.bubbles = true;
        init.cancelable = true;
        init.composed = true;
        init.clientX = x;
        init.clientY = y;
        init.dataTransfer = transfer;
        return new NativeDragEvent(type, init);
      };
      apply(dispatchEvent, at, [event('dragenter')]);
      const taken = !apply(dispatchEvent, at, [event('dragover')]);
      apply(dispatchEvent, at, [event(taken ? 'drop' : 'dragleave')]);
    };
    if (count === 0) return;
    for (let i = 0; i < count; i++) {
      apply(then, fetchDropped(files[i]), [file => {
        made[i] = file;
        if (--left === 0 && !failed) dispatch();
      }, fail]);
    }
  }
  defineProperty(bridge, 'dropFiles', { value: dropFiles });

  // "<command path>\n<callback>\n<error>\n<headers JSON>\n" then the JSON body, all one string; or
  // that head with raw bytes beside it. Each part is read once, as a primitive, so a page's object
  // cannot answer differently the second time.
  function request(detail) {
    if (typeof detail === 'string') {
      let at = -1;
      for (let line = 0; line < 4 && (at = find(detail, '\n', at + 1)) >= 0; line++);
      if (at < 0) return null;
      return { head: slice(detail, 0, at), body: slice(detail, at + 1), type: 'application/json' };
    }
    if (detail === null || typeof detail !== 'object') return null;
    const head = detail.head;
    const body = detail.body;
    if (typeof head !== 'string' || !isView(body)) return null;
    return { head: slice(head, 0, -1), body, type: 'application/octet-stream' };
  }

  const ownNames = ['Content-Type', 'Cvn-Callback', 'Cvn-Error', 'Cvn-Invoke-Key', 'Cvn-Frame'];

  // Indexed, never iterated or destructured: an array's iterator is the page's to replace.
  function headersFor(type, fields) {
    const own = create(null);
    own['Content-Type'] = type;
    own['Cvn-Callback'] = fields[1];
    own['Cvn-Error'] = fields[2];
    own['Cvn-Invoke-Key'] = key;
    own['Cvn-Frame'] = frame;
    const given = fields[3];
    if (given === '[]') return own;
    // Set over whatever the caller gave under the same names, in any case.
    const headers = new NativeHeaders();
    const pairs = parse(given);
    for (let i = 0; i < pairs.length; i++) {
      apply(appendHeader, headers, [toText(pairs[i][0]), toText(pairs[i][1])]);
    }
    for (let i = 0; i < ownNames.length; i++) apply(setHeader, headers, [ownNames[i], own[ownNames[i]]]);
    return headers;
  }

  apply(addEventListener, target, ['cvn:bridge-request', event => {
    apply(stopImmediatePropagation, event, []);
    const parts = request(apply(detailOf, event, []));
    if (parts === null) return;
    const fields = apply(splitOf, parts.head, ['\n']);
    if (fields.length !== 4) return;
    const callback = fields[1];
    let headers;
    try {
      headers = headersFor(parts.type, fields);
    } catch (_) {
      answer('x' + callback);  // a header the engine refuses: as if the request had failed
      return;
    }
    const init = create(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = parts.body;
    const failed = failure => answer('s' + callback + '\net' + toText(failure));
    apply(then, nativeFetch(bridgeUrl + fields[0], init), [response => {
      const answered = apply(headersOf, response, []);
      const status = 's' + callback + '\n' + (apply(getHeader, answered, ['Cvn-Status']) === 'ok' ? 'o' : 'e');
      const given = apply(getHeader, answered, ['Content-Type']) || '';
      const type = given === 'application/json'
        ? given : apply(trimOf, apply(splitOf, apply(splitOf, given, [','])[0], [';'])[0], []);
      if (type === 'application/json' || type === 'text/plain') {
        apply(then, apply(textOf, response, []), [text => answer(status + (type === 'text/plain' ? 't' : 'j') + text),
                                                  failed]);
      } else {
        apply(then, apply(bytesOf, response, []), [body => {
          const detail = create(null);
          detail.head = status + 'b';
          detail.body = body;
          answer(detail);
        }, failed]);
      }
    }, () => answer('x' + callback)]);
  }, true]);
})();
