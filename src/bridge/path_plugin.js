// The path separator and list delimiter of the system the program runs on.
Object.defineProperty(window.__CVN_BRIDGE__.plugins, 'path', {
  value: Object.freeze({ sep: __CVN_PATH_SEPARATOR__, delimiter: __CVN_PATH_DELIMITER__ }),
  enumerable: true
});
