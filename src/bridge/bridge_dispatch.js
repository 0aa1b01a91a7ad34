// The pattern dispatcher; in the direct pattern it forwards to the transport unchanged.
Object.defineProperty(window.__CVN_BRIDGE__, 'ipc', {
  value: function ipc(message) { window.__CVN_BRIDGE__.postMessage(message); },
  enumerable: true
});
