(() => {
  // Runs in the bridge's own script world of every frame, after the bridge's keyed half. The
  // engine's message handler is registered in this world only; what reaches it is a message the
  // page posted, with the key added here and this frame's origin, URL and place in the page in
  // front, read with this world's untouched bindings, so no frame can speak for another. The engine hands the reply back
  // to this frame's document, or to nobody once that document is gone.
  const handler = window.webkit.messageHandlers.cvnIpc;
  const world = window.__CVN_BRIDGE_WORLD__;
  window.addEventListener('cvn:ipc-message', event => {
    event.stopImmediatePropagation();
    const text = event.detail;
    if (typeof text !== 'string' || world === undefined) return;
    const head = self.origin + '\n' + document.URL + '\n' + world.frame + '\n';
    world.post(text, keyed => handler.postMessage(head + keyed));
  }, true);
})();
