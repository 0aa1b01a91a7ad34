// Removes a listener's record from the document's store, which the page's event code does before
// it tells the native side, so nothing reaches the handler in between.
const store = window.__internal_unstable_listeners_object_id__;
function unregisterListener(event, eventId) {
  const listeners = store[event];
  if (listeners !== undefined) delete listeners[eventId];
}
Object.defineProperty(window.__CVN_BRIDGE__.plugins, 'event', {
  value: Object.freeze({ unregisterListener }),
  enumerable: true
});
