// A frame's calls over both transports, reported to its parent: one over the scheme, one that
// names an Origin of its own, one that a header the engine refuses sends through postMessage
// instead, and one after that switch.
'use strict';
(async () => {
  const bridge = window.__CVN_BRIDGE__;
  const outcome = promise => promise.then(ok => ({ ok }), error => ({ error: String(error) }));
  const command = 'plugin:notification|show';
  const scheme = await outcome(bridge.invoke(command, {}));
  // An Origin of the caller's own choosing: the engine's stands, whatever the caller adds.
  const spoofed = await outcome(bridge.invoke(command, {}, { headers: { Origin: 'https://localhost:8443' } }));
  const forced = await outcome(bridge.invoke(command, {}, { headers: { 'bad name': 'x' } }));
  const later = await outcome(bridge.invoke(command, {}));
  parent.postMessage({ frame: window.name, origin: self.origin, scheme, spoofed, forced, later }, '*');
})();
