'use strict';

// Tells the demo service what happened here; the tests read it back from /__reports.
function report(kind, data) {
  try {
    fetch('/__report', {
      method: 'POST',
      keepalive: true,
      body: JSON.stringify(Object.assign({}, data, { kind })),
    }).catch(() => {});
  } catch (_) { /* reporting must never break the page */ }
}

const ME = 'demo@corvinelle.example';
const params = new URLSearchParams(location.search);
const listenForCompose = !(params.has('nocompose') && params.get('nocompose') !== '0');

// A paragraph is a list of pieces: plain text, or {text, href} for a link.
const messages = [
  { id: 1, folder: 'inbox', from: 'Maren Okafor', address: 'maren@atelier-okafor.example', time: '09:42',
    subject: 'Proofs for the spring catalogue', unread: true, starred: true,
    body: [['Morning! The second round of proofs is up. The colour on pages 12–15 is much closer now; the paper stock sample arrives Thursday.'],
           ['Preview: ', { text: 'https://proofs.atelier-okafor.example/spring', href: 'https://proofs.atelier-okafor.example/spring' }],
           ['Could you sign off by Friday noon? — Maren']] },
  { id: 2, folder: 'inbox', from: 'Northline Rail', address: 'tickets@northline.example', time: '08:15',
    subject: 'Your journey on 14 March: seat reservation', unread: true,
    body: [['Coach C, seat 42 (window, table). Departure 07:58 from platform 3.'],
           ['Manage the booking at ', { text: 'northline.example/trips', href: 'https://northline.example/trips' }, '.']] },
  { id: 3, folder: 'inbox', from: 'Jonas Lindqvist', address: 'jonas@lindqvist.example', time: 'Yesterday',
    subject: 'Re: dinner on Saturday?', unread: false,
    body: [['Saturday works. We can bring dessert; Ilse insists on the plum cake again.'],
           ['Call me if plans change: ', { text: '+46 70 123 45 67', href: 'tel:+46701234567' }]] },
  { id: 4, folder: 'inbox', from: 'Harbour Library', address: 'noreply@harbourlibrary.example', time: 'Yesterday',
    subject: 'Two items due next week', unread: false,
    body: [['"The Quiet Coast" and "Small Birds of the Northern Shore" are due on 19 March. You can renew them twice online.']] },
  { id: 5, folder: 'inbox', from: 'Priya Raman', address: 'priya.raman@fieldwork.example', time: 'Tue',
    subject: 'Field notes from the estuary', unread: true, starred: true,
    body: [['Counted 31 jackdaws and a pair of ravens at the old pier this morning. Photos attached to the shared album.'],
           ['Questions to ', { text: 'priya.raman@fieldwork.example', href: 'mailto:priya.raman@fieldwork.example' }, ' as usual.']] },
  { id: 6, folder: 'inbox', from: 'Studio Vellum', address: 'hello@studiovellum.example', time: 'Mon',
    subject: 'Invoice 2024-031', unread: false,
    body: [['Please find the invoice for the February illustration work. Payment terms are 30 days.'],
           ['Thanks again for a lovely project.']] },
  { id: 7, folder: 'inbox', from: 'Tomas Ferreira', address: 'tomas@ferreira.example', time: '8 Mar',
    subject: 'Climbing gym this week', unread: false,
    body: [['Wednesday 18:30? The new wall opened and the overhang routes look brutal. Bring chalk.']] },
  { id: 8, folder: 'inbox', from: 'corvinelle', address: 'team@corvinelle.example', time: '2 Mar',
    subject: 'Welcome to corvinelle mail', unread: false,
    body: [['Your mailbox is ready. This is a demonstration service: nothing you write here leaves this machine.'],
           ['Read more on ', { text: 'corvinelle.example', href: 'https://corvinelle.example/' }, '.']] },
  { id: 9, folder: 'sent', from: 'Me', address: ME, to: 'maren@atelier-okafor.example', time: 'Tue',
    subject: 'Re: Proofs for the spring catalogue', unread: false,
    body: [['Looks great so far; I will have a closer look tonight.']] },
  { id: 10, folder: 'drafts', from: 'Me', address: ME, to: 'jonas@lindqvist.example', time: 'Mon',
    subject: 'Plum cake recipe', unread: false,
    body: [['Here it is, as promised: ']] },
];

const folders = [
  { id: 'inbox', name: 'Inbox' },
  { id: 'starred', name: 'Starred' },
  { id: 'sent', name: 'Sent' },
  { id: 'drafts', name: 'Drafts' },
  { id: 'trash', name: 'Trash' },
];

const state = { folder: 'inbox', open: null, query: '' };
const $ = (id) => document.getElementById(id);

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, props || {});
  for (const child of children) node.append(child);
  return node;
}

function inFolder(m, folder) {
  return folder === 'starred' ? m.starred && m.folder !== 'trash' : m.folder === folder;
}

function visibleMessages() {
  const q = state.query.trim().toLowerCase();
  return messages.filter((m) => inFolder(m, state.folder) &&
    (!q || [m.from, m.subject, snippetOf(m)].some((t) => t.toLowerCase().includes(q))));
}

function snippetOf(m) {
  return m.body.map((p) => p.map((piece) => typeof piece === 'string' ? piece : piece.text).join('')).join(' ');
}

function renderFolders() {
  const list = $('folders');
  list.replaceChildren(...folders.map((f) => {
    const unread = messages.filter((m) => inFolder(m, f.id) && m.unread).length;
    const button = el('button', { type: 'button', onclick: () => selectFolder(f.id) },
      el('span', { textContent: f.name }),
      el('span', { className: 'count', textContent: unread ? String(unread) : '' }));
    button.setAttribute('aria-current', String(f.id === state.folder));
    return el('li', null, button);
  }));
}

function renderList() {
  const shown = visibleMessages();
  $('folder-title').textContent = folders.find((f) => f.id === state.folder).name;
  $('empty').hidden = shown.length > 0;
  $('messages').replaceChildren(...shown.map((m) => {
    const from = m.folder === 'sent' || m.folder === 'drafts' ? `To: ${m.to || ''}` : m.from;
    const button = el('button', { type: 'button', className: m.unread ? 'unread' : '', onclick: () => openMessage(m.id) },
      el('span', { className: 'from', textContent: from }),
      el('span', { className: 'time', textContent: m.time }),
      el('span', { className: 'subject' }, m.subject || '(no subject)', m.starred ? el('span', { className: 'star', textContent: '★' }) : ''),
      el('span', { className: 'snippet', textContent: snippetOf(m) }));
    button.setAttribute('aria-current', String(state.open === m.id));
    return el('li', null, button);
  }));
}

function show(which) {
  $('placeholder').hidden = which !== 'placeholder';
  $('message-view').hidden = which !== 'message';
  $('compose').hidden = which !== 'compose';
  document.querySelector('.content').classList.toggle('reading', which !== 'placeholder');
}

function selectFolder(id) {
  state.folder = id;
  state.open = null;
  document.title = `${folders.find((f) => f.id === id).name} · corvinelle mail`;
  show('placeholder');
  renderFolders();
  renderList();
}

function openMessage(id) {
  const m = messages.find((x) => x.id === id);
  if (!m) return;
  m.unread = false;
  state.open = id;
  $('view-subject').textContent = m.subject || '(no subject)';
  $('view-from').textContent = m.from;
  $('view-address').textContent = `<${m.address}>`;
  $('view-time').textContent = m.time;
  $('view-avatar').textContent = m.from.charAt(0).toUpperCase();
  $('star-toggle').textContent = m.starred ? 'Unstar' : 'Star';
  $('delete').hidden = m.folder === 'trash';
  $('view-body').replaceChildren(...m.body.map((p) => el('p', null, ...p.map((piece) => {
    if (typeof piece === 'string') return piece;
    const link = el('a', { href: piece.href, textContent: piece.text });
    if (/^https?:/.test(piece.href)) { link.target = '_blank'; link.rel = 'noopener'; }
    return link;
  }))));
  show('message');
  renderFolders();
  renderList();
}

function openCompose(prefill) {
  const p = prefill || {};
  $('compose-to').value = p.to || '';
  $('compose-subject').value = p.subject || '';
  $('compose-body').value = p.body || '';
  state.open = null;
  show('compose');
  renderList();
  $(p.to ? 'compose-body' : 'compose-to').focus();
}

function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.hidden = false;
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => { t.hidden = true; }, 2400);
}

function wire() {
  $('compose-button').addEventListener('click', () => openCompose());
  $('back').addEventListener('click', () => { state.open = null; show('placeholder'); renderList(); });
  $('search').addEventListener('input', (e) => { state.query = e.target.value; renderList(); });
  $('reply').addEventListener('click', () => {
    const m = messages.find((x) => x.id === state.open);
    if (m) openCompose({ to: m.address, subject: /^re:/i.test(m.subject) ? m.subject : `Re: ${m.subject}` });
  });
  $('star-toggle').addEventListener('click', () => {
    const m = messages.find((x) => x.id === state.open);
    if (m) { m.starred = !m.starred; openMessage(m.id); }
  });
  $('delete').addEventListener('click', () => {
    const m = messages.find((x) => x.id === state.open);
    if (m) { m.folder = 'trash'; selectFolder(state.folder); toast('Moved to Trash'); }
  });
  $('compose').addEventListener('submit', (e) => {
    e.preventDefault();
    const to = $('compose-to').value.trim();
    if (!to) { $('compose-to').focus(); toast('Add at least one recipient'); return; }
    messages.push({ id: messages.length + 1, folder: 'sent', from: 'Me', address: ME, to, time: 'Now',
      subject: $('compose-subject').value.trim(), unread: false, body: [[$('compose-body').value]] });
    show('placeholder');
    renderFolders();
    renderList();
    toast('Message sent');
  });
  $('discard').addEventListener('click', () => { show('placeholder'); renderList(); toast('Draft discarded'); });
}

if (listenForCompose) {
  // The desktop app dispatches this when the user picks Compose in its tray menu.
  window.addEventListener('cvn:compose', () => {
    openCompose();
    report('cvn:compose', {
      composeOpen: !$('compose').hidden,
      visibilityState: document.visibilityState,
      hasFocus: document.hasFocus(),
    });
  });
}

wire();
renderFolders();
renderList();
window.addEventListener('load', () => {
  requestAnimationFrame(() => {
    report('loaded', { href: location.href, composeListener: listenForCompose });
    // A callback of the next frame runs once this one has been painted.
    requestAnimationFrame(() => report('painted', { href: location.href }));
  });
});
