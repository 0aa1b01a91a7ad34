(() => {
  // Handed to the bridge world through a DOM event: the page's own world cannot reach the
  // engine's message handler, and the references are taken before any page script runs.
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Event = CustomEvent;
  const target = window;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: s => { dispatch.call(target, new Event('cvn:ipc-message', { detail: String(s) })); },
    }),
  });
})();
