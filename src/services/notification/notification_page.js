// The page's Notification, replaced at document start: every notification is handed to the
// desktop, and permission is always granted. What the page's own code may have changed later
// (Object.freeze, Promise, the bridge's members) is taken now, before it runs.
const bridge = window.__CVN_BRIDGE__;
if (!bridge) return;
const invoke = bridge.invoke;
const freeze = Object.freeze;
const defineProperty = Object.defineProperty;
const enqueue = queueMicrotask;

let permission = 'default';
const asPermission = answer => (answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer);

function Notification(title, options) {
  if (new.target === undefined) throw new TypeError("Failed to construct 'Notification': use the 'new' operator");
  const request = options || {};
  request.title = title;
  freeze(request);
  // Nothing is awaited: a refused request surfaces only as an unhandled rejection.
  invoke('plugin:notification|notify', { options: request });
}

// Pages written for browsers close their notifications after a while; here there is nothing to close.
defineProperty(Notification.prototype, 'close', { value: function close() {}, writable: true, configurable: true });

defineProperty(Notification, 'requestPermission', {
  value: function requestPermission(callback) {
    return invoke('plugin:notification|request_permission', {}).then(answer => {
      permission = asPermission(answer);
      // The older form of the call takes a callback instead of the promise; some pages only use it.
      if (typeof callback === 'function') {
        try {
          callback(permission);
        } catch (failure) {
          enqueue(() => { throw failure; });
        }
      }
      return answer;
    });
  },
  writable: true,
  configurable: true
});

defineProperty(Notification, 'permission', {
  enumerable: true,
  get: () => permission,
  set: () => { throw new Error('Readonly property'); }
});

// Settled once, without asking the desktop: granted before any of the page's scripts run.
enqueue(() => {
  const granted = permission !== 'default' ? permission === 'granted' : true;
  permission = granted === null ? 'default' : granted ? 'granted' : 'denied';
});

defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });
