// The public page API: window.corvinelle with `core` and `event`, thin wrappers over the bridge,
// and one member per built-in plugin whose functions call its commands. The notification and
// link-opening APIs fill their members of the same object.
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
        // A message whose data could not be fetched (the failure is in the console): the ones
        // after it still arrive.
        if (current.skip) continue;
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

  // A plugin's own event listener: its events come on a channel that the plugin keeps.
  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin;
      this.event = event;
      this.channelId = channelId;
    }

    async unregister() {
      await invoke(`plugin:${this.plugin}|remove_listener`, { event: this.event, channelId: this.channelId });
      bridge.unregisterCallback(this.channelId);
    }
  }

  async function addPluginListener(plugin, event, callback) {
    const handler = new Channel(callback);
    try {
      await invoke(`plugin:${plugin}|register_listener`, { event, handler });
    } catch (failure) {
      bridge.unregisterCallback(handler.id);
      throw failure;
    }
    return new PluginListener(plugin, event, handler.id);
  }

  const toTarget = target => (typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target);
  // Published by the event plugin's script, which runs before this one.
  const unregisterListener = bridge.plugins.event.unregisterListener;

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
    // The record goes first, so nothing reaches the handler while the native side still hears.
    return async () => {
      unregisterListener(event, eventId);
      bridge.unregisterCallback(handlerId);
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  }

  // The handler runs once, also when the event comes before listen has answered.
  async function once(event, handler, options = {}) {
    let heard = false;
    let unlisten = null;
    const stop = () => unlisten().catch(() => {});
    unlisten = await listen(event, data => {
      if (heard) return;
      heard = true;
      if (unlisten) stop();
      handler(data);
    }, options);
    if (heard) stop();
    return unlisten;
  }

  const emit = (event, payload) => invoke('plugin:event|emit', { event, payload });
  const emitTo = (target, event, payload) => invoke('plugin:event|emit_to', { target: toTarget(target), event, payload });

  // The built-in plugins' commands, one function each, named in camelCase: each sends its one
  // argument (an object of the command's arguments) as the payload. This system's capability
  // grants none of them, so each is refused with the gate's text.
  const camelCase = name => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
  function commands(plugin, names, extra = {}) {
    const member = Object.assign({}, extra);
    for (const name of names) member[camelCase(name)] = (args = {}) => invoke(`plugin:${plugin}|${name}`, args);
    return member;
  }
  const windowCommands = commands('window', ['show', 'hide', 'close', 'minimize', 'maximize', 'unmaximize',
    'set_focus', 'set_title', 'set_size', 'start_dragging', 'toggle_maximize', 'get_all_windows']);
  const webviewCommands = commands('webview', ['create_webview', 'create_webview_window', 'get_all_webviews',
    'set_webview_focus', 'webview_close', 'print']);
  const paths = bridge.plugins.path;

  // Sizes and positions in logical or physical pixels, one from the other by the scale factor.
  class LogicalSize {
    constructor(width, height) { this.width = width; this.height = height; }
    toPhysical(scale) { return new PhysicalSize(Math.round(this.width * scale), Math.round(this.height * scale)); }
  }
  class PhysicalSize {
    constructor(width, height) { this.width = width; this.height = height; }
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
  }
  class LogicalPosition {
    constructor(x, y) { this.x = x; this.y = y; }
    toPhysical(scale) { return new PhysicalPosition(Math.round(this.x * scale), Math.round(this.y * scale)); }
  }
  class PhysicalPosition {
    constructor(x, y) { this.x = x; this.y = y; }
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
  }

  const api = {};
  const member = (name, value) => Object.defineProperty(api, name, { value, enumerable: true });
  member('core', Object.freeze({
    invoke,
    transformCallback: (callback, once) => bridge.transformCallback(callback, once),
    Channel,
    PluginListener,
    addPluginListener,
    convertFileSrc: (filePath, protocol) => bridge.convertFileSrc(filePath, protocol)
  }));
  member('event', Object.freeze({ listen, once, emit, emitTo }));
  member('window', Object.freeze(windowCommands));
  member('webview', Object.freeze(webviewCommands));
  member('webviewWindow', Object.freeze(Object.assign({}, windowCommands, webviewCommands)));
  member('app', Object.freeze(commands('app', ['version', 'name', 'identifier', 'app_show', 'app_hide',
    'default_window_icon'])));
  member('path', Object.freeze(commands('path', ['resolve_directory', 'resolve', 'normalize', 'join', 'dirname',
    'extname', 'basename', 'is_absolute'], { sep: paths.sep, delimiter: paths.delimiter })));
  member('image', Object.freeze(commands('image', ['new', 'from_bytes', 'from_path', 'rgba', 'size'])));
  member('menu', Object.freeze(commands('menu', ['new', 'append', 'popup', 'set_as_app_menu', 'set_as_window_menu'])));
  member('tray', Object.freeze(commands('tray', ['new', 'remove_by_id', 'set_icon', 'set_menu', 'set_tooltip',
    'set_visible'])));
  member('dpi', Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition }));
  // Filled by the notification and link-opening scripts that run after this one.
  member('notification', {});
  member('opener', {});
  Object.defineProperty(window, 'corvinelle', { value: api, enumerable: true });
})();
