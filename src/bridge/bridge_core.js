// The callback registry and invoke. Answers arrive as runCallback(id, value) calls; every request
// registers a pair of once-callbacks, and whichever runs first removes the other.
(function () {
  const bridge = window.__CVN_BRIDGE__;
  const callbacks = new Map();
  const define = (name, value) => Object.defineProperty(bridge, name, { value, enumerable: true });

  // One array for every draw: making a typed array costs more than the draw itself.
  const ids = new Uint32Array(1);
  function newCallbackId() {
    do {
      window.crypto.getRandomValues(ids);
    } while (callbacks.has(ids[0]));
    return ids[0];
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId();
    callbacks.set(id, once
      ? data => {
        callbacks.delete(id);
        return callback && callback(data);
      }
      : callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (typeof callback === 'function') return callback(data);
    console.warn(`corvinelle: no callback ${id} is registered (the answer may belong to an earlier document)`);
  }

  // The pattern dispatcher is defined before this script runs, and cannot be replaced.
  const dispatch = bridge.ipc;

  // Its two once-callbacks, registered as transformCallback would, each in a single function.
  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = newCallbackId();
      callbacks.set(callback, result => {
        callbacks.delete(callback);
        callbacks.delete(error);
        resolve(result);
      });
      const error = newCallbackId();
      callbacks.set(error, failure => {
        callbacks.delete(error);
        callbacks.delete(callback);
        reject(failure);
      });
      dispatch({ cmd, callback, error, payload, options });
    });
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  define('callbacks', callbacks);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('invoke', invoke);
  define('convertFileSrc', convertFileSrc);
})();
