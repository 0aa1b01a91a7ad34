Object.defineProperty(window.__CVN_BRIDGE__, 'metadata', {
  value: {
    currentWindow: { label: __CVN_WINDOW_LABEL__ },
    currentWebview: { label: __CVN_WEBVIEW_LABEL__ },
  },
});
