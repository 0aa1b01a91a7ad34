// The page's Notification, replaced at document start: every notification is handed to the
// desktop, and permission is always granted. What the page's own code may have changed later
// (Object.freeze, Promise, the bridge's members) is taken now, before it runs.
const bridge = window.__CVN_BRIDGE__;
if (!bridge) return;
const invoke = bridge.invoke;
const transformCallback = bridge.transformCallback;
const freeze = Object.freeze;
const defineProperty = Object.defineProperty;
const setPrototypeOf = Object.setPrototypeOf;
const enqueue = queueMicrotask;
const apply = Reflect.apply;
const construct = Reflect.construct;
const NativeEventTarget = EventTarget;
const NativeEvent = Event;
const NativeMap = Map;
const addEventListener = EventTarget.prototype.addEventListener;
const dispatchEvent = EventTarget.prototype.dispatchEvent;
const mapGet = Map.prototype.get;
const mapSet = Map.prototype.set;
const mapDelete = Map.prototype.delete;
const mapKeys = Map.prototype.keys;
const iteratorNext = Object.getPrototypeOf(new Map().keys()).next;
const mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;
const NativeWeakMap = WeakMap;
const weakGet = WeakMap.prototype.get;
const weakSet = WeakMap.prototype.set;

let permission = 'default';
const asPermission = answer => (answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer);

// The notifications this document raised that may still be clicked or closed, by key, oldest
// first: each object is kept until then, so its handlers run though the page let it go. Bounded
// as the desktop side is.
const maxRaised = 256;
const raised = new NativeMap();
let nextKey = 0;
let events = null;

function fire(target, type) {
  apply(dispatchEvent, target, [new NativeEvent(type, { cancelable: true })]);
}

// One channel for the document: the desktop says which notification was clicked or went away.
function eventsChannel() {
  if (events === null) {
    const id = apply(transformCallback, bridge, [data => {
      const message = data && data.message;
      if (!message) return;
      const target = apply(mapGet, raised, [message.key]);
      if (target === undefined) return;
      apply(mapDelete, raised, [message.key]);
      if (message.event === 'click' || message.event === 'close') fire(target, message.event);
    }]);
    events = `__CHANNEL__:${id}`;
  }
  return events;
}

function Notification(title, options) {
  if (new.target === undefined) throw new TypeError("Failed to construct 'Notification': use the 'new' operator");
  const request = options || {};
  request.title = title;
  freeze(request);
  // A real event target, so that the page's own click and close handlers can be told.
  const self = construct(NativeEventTarget, [], new.target);
  nextKey = (nextKey + 1) >>> 0;
  const key = nextKey;
  apply(mapSet, raised, [key, self]);
  if (apply(mapSize, raised, []) > maxRaised) {
    apply(mapDelete, raised, [apply(iteratorNext, apply(mapKeys, raised, []), []).value]);
  }
  // Nothing is awaited: a refused request surfaces only as an unhandled rejection.
  invoke('plugin:notification|notify', { options: request, events: eventsChannel(), key });
  return self;
}
setPrototypeOf(Notification.prototype, NativeEventTarget.prototype);
setPrototypeOf(Notification, NativeEventTarget);

// `onclick` and `onclose`, as event handler attributes: one listener each, added with the first
// handler set, which runs whatever handler is set when the event comes.
const handlers = new NativeWeakMap();
for (const type of ['click', 'close']) {
  defineProperty(Notification.prototype, `on${type}`, {
    get() {
      const own = apply(weakGet, handlers, [this]);
      return (own && own[type]) || null;
    },
    set(value) {
      let own = apply(weakGet, handlers, [this]);
      if (own === undefined) {
        own = { __proto__: null };
        apply(weakSet, handlers, [this, own]);
      }
      if (!(type in own)) {
        const target = this;
        apply(addEventListener, target, [type, event => {
          const handler = own[type];
          if (typeof handler === 'function') apply(handler, target, [event]);
        }]);
      }
      own[type] = typeof value === 'function' ? value : null;
    },
    enumerable: true,
    configurable: true
  });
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
