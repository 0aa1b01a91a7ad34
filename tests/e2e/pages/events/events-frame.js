// A frame inside the events test page: what its event calls get, posted to the page.
(async () => {
  const outcome = promise => promise.then(ok => ({ ok }), error => ({ error: String(error) }));
  const api = window.corvinelle;
  const results = {
    listen: await outcome(api.event.listen('ping', () => {})),
    emit: await outcome(api.event.emit('ping', 'from a frame')),
  };
  parent.postMessage({ frame: window.name, origin: self.origin, results }, '*');
})();
