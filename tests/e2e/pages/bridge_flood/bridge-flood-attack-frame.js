// One flood of the bridge, named by the frame's name (or the page's query), for `SECONDS`; then
// the outcomes of its calls, counted by their text, go to the top page.
'use strict';
(async () => {
  const SECONDS = 6;
  const attack = window.name || new URLSearchParams(document.currentScript.src.split('?')[1]).get('attack');
  const until = performance.now() + SECONDS * 1000;
  const counts = {};
  const count = text => { counts[text] = (counts[text] || 0) + 1; };
  const outcome = promise => promise.then(() => count('answered'), error => count(String(error)));
  const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
  const bridge = window.__CVN_BRIDGE__;
  let sent = 0;
  // A payload that makes a value of every two bytes: the most a parse of it could build.
  const values = size => '[' + '1,'.repeat(size / 2 - 1) + '1]';

  if (attack === 'messages') {
    // 30 MB bridge messages posted every 100 ms, straight through the message shim; their
    // refusals come to a callback of this frame's, which counts them.
    const answered = bridge.transformCallback(count);
    const text = `{"cmd":"plugin:notification|notify","callback":${answered},"error":${answered},"payload":` +
      values(30e6) + '}';
    while (performance.now() < until) {
      window.ipc.postMessage(text);
      sent++;
      await pause(100);
    }
    await pause(1000);  // the last refusals
  } else if (attack === 'bodies') {
    // Eight 32 MiB JSON bodies in flight at all times, through the bridge's own calls.
    const body = values(32 << 20);
    const lane = async () => {
      while (performance.now() < until) {
        sent++;
        await outcome(bridge.invoke('plugin:notification|notify', body));
      }
    };
    await Promise.all(Array.from({ length: 8 }, lane));
  } else if (attack === 'wrongKey') {
    // Requests with a key of the frame's own, as fast as sixteen of them at once go.
    const headers = { 'Content-Type': 'application/json', 'Cvn-Callback': '1', 'Cvn-Error': '2',
                      'Cvn-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA' };
    const command = encodeURIComponent('plugin:notification|notify' + 'x'.repeat(4000));
    const lane = async () => {
      while (performance.now() < until) {
        sent++;
        const controller = new AbortController();
        // Never answered: each is given up after a moment, so the next can go.
        const request = fetch('ipc://localhost/' + command, { method: 'POST', headers, body: '{}',
                                                              signal: controller.signal }).catch(() => {});
        await pause(5);
        controller.abort();
        await request;
      }
    };
    await Promise.all(Array.from({ length: 16 }, lane));
  } else if (attack === 'granted') {
    // The service's own page, granted notify, sends it big payloads without pause: texts of 16 MiB
    // and a million values, two of each in flight. The command refuses them for their size only
    // after they were read.
    const text = 'x'.repeat(16 << 20);
    const many = new Array(1000000).fill(1);
    const lane = async extra => {
      while (performance.now() < until) {
        sent++;
        await outcome(bridge.invoke('plugin:notification|notify', { options: { title: 'big', extra } }));
      }
    };
    await Promise.all([lane({ text }), lane({ text }), lane({ many }), lane({ many })]);
  } else if (attack === 'commands') {
    // Ever new command paths of 2 KiB, each encoded, from the service's own page.
    const long = 'x'.repeat(2048);
    const lane = async () => {
      while (performance.now() < until) {
        await outcome(bridge.invoke('plugin:notification|' + long + (sent++), {}));
      }
    };
    await Promise.all(Array.from({ length: 16 }, lane));
  }
  const summary = {};
  for (const [text, n] of Object.entries(counts)) summary[text.slice(0, 200)] = n;
  (window.parent === window ? window : parent).postMessage({ attack, sent, counts: summary }, '*');
})();
