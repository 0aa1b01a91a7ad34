Object.defineProperty(window, 'isCorvinelleDesktop', { value: true, enumerable: true });
if (!('__CVN_BRIDGE__' in window)) {
  Object.defineProperty(window, '__CVN_BRIDGE__', { value: { plugins: {} } });
}
