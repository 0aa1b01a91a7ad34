// The pattern dispatcher; in the direct pattern it forwards to the transport unchanged.
// The global is fixed (defined without being writable), so it is looked up once.
;(bridge => Object.defineProperty(bridge, 'ipc', {
  value: function ipc(message) { bridge.postMessage(message); },
  enumerable: true
}))(window.__CVN_BRIDGE__);
