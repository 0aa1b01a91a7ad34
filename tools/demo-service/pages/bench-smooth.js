'use strict';

// Scrolling and animation smoothness of the mail page, for the start-up benchmark: once the page
// has loaded and the delay given on this script's tag has passed, the message list is made long
// and scrolled a step per frame while a badge spins, and the frames' timing goes to the demo
// service as a "smoothness" report.
(() => {
  const tag = document.currentScript;
  const delay = Number(tag && tag.dataset.delay) || 1000;
  const seconds = Number(tag && tag.dataset.seconds) || 4;

  function post(data) {
    fetch('/__report', { method: 'POST', keepalive: true, body: JSON.stringify(Object.assign({ kind: 'smoothness' }, data)) })
      .catch(() => {});
  }

  function lengthen(list) {
    const items = Array.from(list.children);
    for (let copy = 0; list.children.length < 400 && items.length; copy++) {
      for (const item of items) list.append(item.cloneNode(true));
    }
  }

  function spinner() {
    const badge = document.createElement('div');
    badge.style.cssText = 'position:fixed;right:24px;bottom:24px;width:40px;height:40px;border-radius:8px;' +
      'background:linear-gradient(90deg,#2a6,#26a);will-change:transform';
    document.body.append(badge);
    badge.animate([{ transform: 'rotate(0deg)' }, { transform: 'rotate(360deg)' }], { duration: 1000, iterations: Infinity });
  }

  function measure() {
    const pane = document.getElementById('list-pane');
    const list = document.getElementById('messages');
    if (!pane || !list) return post({ error: 'no message list' });
    lengthen(list);
    spinner();
    const intervals = [];
    let last = null;
    let end = null;
    function frame(now) {
      if (last !== null) intervals.push(now - last);
      last = now;
      if (end === null) end = now + seconds * 1000;
      pane.scrollTop = (pane.scrollTop + 6) % Math.max(1, pane.scrollHeight - pane.clientHeight);
      if (now < end) return requestAnimationFrame(frame);
      const sorted = intervals.slice().sort((a, b) => a - b);
      const total = intervals.reduce((a, b) => a + b, 0);
      post({
        frames: intervals.length,
        fps: intervals.length / (total / 1000),
        p95: sorted[Math.floor(sorted.length * 0.95)] || 0,
        long: intervals.filter((t) => t > 50).length,
      });
    }
    requestAnimationFrame(frame);
  }

  window.addEventListener('load', () => setTimeout(measure, delay));
})();
