// The public page API: window.corvinelle with `core` and `event`, thin wrappers over the bridge.
// The notification and link-opening APIs attach themselves to the same object.
(function () {
  const bridge = window.__CVN_BRIDGE__;
  if (!bridge || 'corvinelle' in window) return;

  const invoke = (cmd, payload = {}, options) => bridge.invoke(cmd, payload, options);
  const serialize = Symbol.for('cvn.serialize');

  // Streamed messages of one command, delivered to `onmessage` strictly in index order.
  class Channel {
    #onmessage = () => {};
    #next = 0;
    #early = new Map();
    #ended = false;

    constructor(onmessage) {
      this.id = bridge.transformCallback(message => this.#receive(message));
      if (onmessage) this.#onmessage = onmessage;
    }

    set onmessage(handler) { this.#onmessage = handler; }
    get onmessage() { return this.#onmessage; }

    #receive(message) {
      if (this.#ended || !message || typeof message.index !== 'number') return;
      this.#early.set(message.index, message);
      while (this.#early.has(this.#next)) {
        const current = this.#early.get(this.#next);
        this.#early.delete(this.#next);
        this.#next += 1;
        if (current.end) {
          this.#ended = true;
          this.#early.clear();
          bridge.unregisterCallback(this.id);
          return;
        }
        try {
          this.#onmessage(current.message);
        } catch (failure) {
          // Delivery goes on; the failure still reaches the console.
          queueMicrotask(() => { throw failure; });
        }
      }
    }

    [serialize]() { return `__CHANNEL__:${this.id}`; }
    toJSON() { return this[serialize](); }
  }

  const toTarget = target => (typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target);

  async function listen(event, handler, options = {}) {
    const target = options.target === undefined ? { kind: 'Any' } : toTarget(options.target);
    const handlerId = bridge.transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, target, handler: handlerId });
    } catch (failure) {
      bridge.unregisterCallback(handlerId);
      throw failure;
    }
    return async () => {
      const events = bridge.plugins && bridge.plugins.event;
      if (events && typeof events.unregisterListener === 'function') events.unregisterListener(event, eventId);
      bridge.unregisterCallback(handlerId);
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  }

  async function once(event, handler, options = {}) {
    let unlisten = null;
    unlisten = await listen(event, data => {
      if (unlisten) unlisten();
      handler(data);
    }, options);
    return unlisten;
  }

  const emit = (event, payload) => invoke('plugin:event|emit', { event, payload });
  const emitTo = (target, event, payload) => invoke('plugin:event|emit_to', { target: toTarget(target), event, payload });

  const api = {};
  Object.defineProperty(api, 'core', {
    value: Object.freeze({
      invoke,
      transformCallback: (callback, once) => bridge.transformCallback(callback, once),
      Channel,
      convertFileSrc: (filePath, protocol) => bridge.convertFileSrc(filePath, protocol)
    }),
    enumerable: true
  });
  Object.defineProperty(api, 'event', { value: Object.freeze({ listen, once, emit, emitTo }), enumerable: true });
  Object.defineProperty(window, 'corvinelle', { value: api, enumerable: true });
})();
