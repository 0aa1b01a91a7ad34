// The keyed half of the transport, run in the bridge's own script world of every frame. Page code
// cannot reach this world's globals or prototypes, so the invoke key is kept here and nowhere
// else: the page's half hands its requests over as events, this half adds the key and sends them,
// and hands the answers back on the same window.
(() => {
  const key = __CVN_INVOKE_KEY__;
  const keyMember = '"__cvnInvokeKey":' + JSON.stringify(key);
  // Whether this is the page's top document, which is where the native side can reach it later.
  const frame = window.top === window ? 'top' : 'inner';

  function answer(detail) {
    window.dispatchEvent(new CustomEvent('cvn:bridge-answer', { detail }));
  }

  const isSpace = c => c === 32 || c === 9 || c === 10 || c === 13;

  // A bridge message with the key added as its last member, which is the one the native side
  // reads; a text that is not an object is left as it is, and stays malformed.
  function keyed(text) {
    let end = text.length - 1;
    while (end >= 0 && isSpace(text.charCodeAt(end))) end--;
    if (end < 0 || text[end] !== '}') return text;
    let before = end - 1;
    while (before >= 0 && isSpace(text.charCodeAt(before))) before--;
    return text.slice(0, end) + (before >= 0 && text[before] !== '{' ? ',' : '') + keyMember + '}';
  }

  // Files dropped from another program, which the native side read and holds for this document:
  // `files` names each by the identifier its bytes wait under. Only the top document's own content
  // gets them, never a frame inside it, whatever its origin: the element under the point is asked
  // for here, where no page script can answer in its place, and the bytes come straight to this
  // world. The page then sees the drag as the engine shows one: enter and over at the point, and
  // the drop where the page took it by cancelling the over, a leave where it did not.
  const isFrame = element => element instanceof HTMLIFrameElement || element instanceof HTMLFrameElement ||
    element instanceof HTMLObjectElement || element instanceof HTMLEmbedElement;
  function fetchDropped(file) {
    const headers = {
      'Content-Type': 'application/json', 'Cvn-Callback': '0', 'Cvn-Error': '0', 'Cvn-Invoke-Key': key,
      'Cvn-Frame': frame, 'Cvn-Channel-Id': file.id,
    };
    const url = 'ipc://localhost/' + encodeURIComponent('plugin:__channel__|fetch');
    return fetch(url, { method: 'POST', headers, body: 'null' })
      .then(response => response.headers.get('Cvn-Status') === 'ok'
        ? response.arrayBuffer()
        : response.text().then(text => Promise.reject(new Error(text))))
      .then(body => new File([body], file.name, { type: file.type, lastModified: file.lastModified }));
  }
  function dropFiles(x, y, files) {
    if (frame !== 'top') return;
    let target = document.elementFromPoint(x, y);
    // Into open shadow trees, where a frame may sit as well.
    for (let root; target !== null && (root = target.shadowRoot) !== null;) {
      const inner = root.elementFromPoint(x, y);
      if (inner === null || inner === target) break;
      target = inner;
    }
    if (target === null || isFrame(target)) return;
    Promise.all(files.map(fetchDropped)).then(made => {
      const transfer = new DataTransfer();
      for (const file of made) transfer.items.add(file);
      transfer.effectAllowed = 'copy';
      const at = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: transfer };
      target.dispatchEvent(new DragEvent('dragenter', at));
      const taken = !target.dispatchEvent(new DragEvent('dragover', at));
      target.dispatchEvent(new DragEvent(taken ? 'drop' : 'dragleave', at));
    }, failure => console.error('corvinelle: the dropped files did not arrive:', failure));
  }

  // Posted messages are bounded here, before the engine copies them to the native side: each in
  // size, and those of this document waiting for their answers together, as request bodies are.
  const messageLimit = __CVN_MESSAGE_LIMIT__;
  const limitText = (messageLimit / 1048576) + ' MiB';
  const tooLarge = 'bridge message too large: the limit is ' + limitText;
  const tooMany = 'too many bridge messages in flight: the limit is ' + limitText + ' at once per document';
  // Even the smallest message waiting costs the native side something.
  const leastCost = 256;
  let inFlight = 0;
  // The error callback of a message as the page's half writes it, found at its start.
  const errorOf = /^\{"cmd":"(?:[^"\\]|\\.)*","callback":\d+,"error":(\d+)[,}]/;
  function refuse(text, why) {
    const found = errorOf.exec(text.slice(0, 4096));
    answer(found !== null ? 'j' + found[1] + '\n' + JSON.stringify(why) : 'c' + why);
  }
  const deliver = reply => { if (typeof reply === 'string') answer(reply); };
  // Sends a text the page posted with `send` (which hands it to the engine and returns the promise
  // of its reply), keyed, unless it is over a bound: then the page is told, and nothing is sent.
  function post(text, send) {
    if (text.length > messageLimit) return refuse(text, tooLarge);
    const cost = Math.max(text.length, leastCost);
    if (inFlight + cost > messageLimit) return refuse(text, tooMany);
    inFlight += cost;
    const settled = () => { inFlight -= cost; };
    send(keyed(text)).then(reply => { settled(); deliver(reply); }, settled);
  }

  // The engine backend posts bridge messages with these, and hands their replies back.
  Object.defineProperty(window, '__CVN_BRIDGE_WORLD__', {
    value: Object.freeze({ keyed, post, frame, dropFiles, deliver }),
  });

  // "<command path>\n<callback>\n<error>\n<headers JSON>\n" then the JSON body, all one string; or
  // that head with raw bytes beside it.
  function request(detail) {
    if (typeof detail === 'string') {
      let at = -1;
      for (let line = 0; line < 4 && (at = detail.indexOf('\n', at + 1)) >= 0; line++);
      if (at < 0) return null;
      return { head: detail.slice(0, at), body: detail.slice(at + 1), type: 'application/json' };
    }
    if (detail === null || typeof detail !== 'object' || typeof detail.head !== 'string') return null;
    return { head: detail.head.slice(0, -1), body: detail.body, type: 'application/octet-stream' };
  }

  window.addEventListener('cvn:bridge-request', event => {
    event.stopImmediatePropagation();
    const parts = request(event.detail);
    if (parts === null) return;
    const [path, callback, error, given] = parts.head.split('\n');
    // Most calls bring no headers of their own; then a plain record is all the request needs.
    let headers = {
      'Content-Type': parts.type, 'Cvn-Callback': callback, 'Cvn-Error': error, 'Cvn-Invoke-Key': key, 'Cvn-Frame': frame,
    };
    if (given !== '[]') {
      try {
        const own = headers;
        headers = new Headers();
        for (const [name, value] of JSON.parse(given)) headers.append(name, value);
        // Set over whatever the caller gave under the same names, in any case.
        for (const name in own) headers.set(name, own[name]);
      } catch (_) {
        answer('x' + callback);  // a header the engine refuses: as if the request had failed
        return;
      }
    }
    fetch('ipc://localhost/' + path, { method: 'POST', headers, body: parts.body }).then(response => {
      const status = 's' + callback + '\n' + (response.headers.get('Cvn-Status') === 'ok' ? 'o' : 'e');
      const given = response.headers.get('Content-Type') || '';
      const type = given === 'application/json' ? given : given.split(',')[0].split(';')[0].trim();
      const failed = failure => answer('s' + callback + '\net' + String(failure));
      if (type === 'application/json' || type === 'text/plain') {
        response.text().then(text => answer(status + (type === 'text/plain' ? 't' : 'j') + text), failed);
      } else {
        response.arrayBuffer().then(body => answer({ head: status + 'b', body }), failed);
      }
    }, () => answer('x' + callback));
  }, true);
})();
