(() => {
  // Runs in the bridge's isolated world of every frame. The URL attached is this frame's own, read
  // with this world's untouched bindings, so no frame can speak for another (the document's URL,
  // the same as its location's and cheaper to read).
  const handler = window.webkit.messageHandlers.cvnIpc;
  // Registered at document start, before any page script can listen, and stopped here: the message
  // carries the invoke key, which no page listener may see.
  window.addEventListener('cvn:ipc-message', event => {
    event.stopImmediatePropagation();
    if (typeof event.detail !== 'string') return;
    handler.postMessage(document.URL + '\n' + event.detail);
  }, true);
})();
