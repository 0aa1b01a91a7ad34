// Hands native emissions to the listeners' handlers. An emission names the listeners that hear it
// by event identifier; the document's store maps each to the callback of its handler. The store
// is made here, before any page script runs, so no page can put an object of its own in its place,
// and neither it nor the dispatch function can be replaced.
(function () {
  const bridge = window.__CVN_BRIDGE__;
  const define = Object.defineProperty;
  const runCallback = bridge.runCallback;
  const later = queueMicrotask;
  const store = Object.create(null);
  define(window, '__internal_unstable_listeners_object_id__', { value: store });

  function dispatch(emitted, ids) {
    const event = emitted.event;
    const listeners = store[event];
    if (listeners === undefined) return;
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      const record = listeners[id];
      if (record === undefined) continue;  // removed here before the native side heard of it
      try {
        runCallback(record.handlerId, { event, payload: emitted.payload, id });
      } catch (failure) {
        // The other listeners still hear it; the failure still reaches the console.
        later(() => { throw failure; });
      }
    }
  }

  define(window, '__internal_unstable_listeners_function_id__', { value: dispatch });
})();
