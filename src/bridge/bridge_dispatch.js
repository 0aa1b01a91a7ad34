// The pattern dispatcher; in the direct pattern it is the transport itself.
Object.defineProperty(window.__CVN_BRIDGE__, 'ipc', { value: window.__CVN_BRIDGE__.postMessage, enumerable: true });
