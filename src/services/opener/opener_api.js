// The page library's link-opening functions, on window.corvinelle.opener when the page library is there.
(function () {
  const api = window.corvinelle;
  const bridge = window.__CVN_BRIDGE__;
  if (!api || !bridge || typeof api.opener !== 'object' || api.opener === null) return;
  const invoke = (cmd, payload) => bridge.invoke(cmd, payload);
  Object.assign(api.opener, {
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', { url, with: openWith }),
    revealItemInDir: paths => invoke('plugin:opener|reveal_item_in_dir', { paths: typeof paths === 'string' ? [paths] : paths }),
    openPath: (path, openWith) => invoke('plugin:opener|open_path', { path, with: openWith })
  });
  Object.freeze(api.opener);
})();
