// The bridge runs in its direct pattern: messages go straight to the transport.
Object.defineProperty(window.__CVN_BRIDGE__, '__pattern', {
  value: Object.freeze({ pattern: 'brownfield' }),
  enumerable: true
});
