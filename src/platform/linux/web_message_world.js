(() => {
  // Runs in the bridge's isolated world of every frame. The URL attached is this frame's own, read
  // with this world's untouched bindings, so no frame can speak for another.
  const handler = window.webkit.messageHandlers.cvnIpc;
  window.addEventListener('cvn:ipc-message', event => {
    if (typeof event.detail !== 'string') return;
    handler.postMessage({ url: location.href, text: event.detail });
  });
})();
