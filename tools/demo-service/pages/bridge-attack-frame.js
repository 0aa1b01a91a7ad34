// A frame's calls over both transports, reported to its parent: one over the scheme, one that a
// header the engine refuses sends through postMessage instead, and one after that switch.
'use strict';
(async () => {
  const bridge = window.__CVN_BRIDGE__;
  const outcome = promise => promise.then(ok => ({ ok }), error => ({ error: String(error) }));
  const command = 'plugin:notification|show';
  const scheme = await outcome(bridge.invoke(command, {}));
  const forced = await outcome(bridge.invoke(command, {}, { headers: { 'bad name': 'x' } }));
  const later = await outcome(bridge.invoke(command, {}));
  parent.postMessage({ frame: window.name, origin: self.origin, scheme, forced, later }, '*');
})();
