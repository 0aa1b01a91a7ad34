// Records one listener in its document's store, which it creates when missing: the store and the
// per-event objects have no prototype and are not enumerable; a record is configurable, so that
// the event plugin's unregisterListener can delete it.
(function () {
  const store = '__internal_unstable_listeners_object_id__';
  const event = __CVN_EVENT__;
  if (!(store in window)) Object.defineProperty(window, store, { value: Object.create(null) });
  const listeners = window[store];
  if (!(event in listeners)) Object.defineProperty(listeners, event, { value: Object.create(null) });
  Object.defineProperty(listeners[event], __CVN_EVENT_ID__, {
    value: { target: __CVN_TARGET__, handlerId: __CVN_HANDLER__ },
    configurable: true
  });
})()
