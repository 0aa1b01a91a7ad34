(() => {
  // Hands a posted text to the bridge's script world through a DOM event: the page's own world
  // cannot reach the engine's message handler. The text is the page's own; what is taken here
  // before any page script runs only keeps a page's later replacements from changing what is sent.
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const NativeCustomEvent = CustomEvent;
  const create = Object.create;
  const toText = String;
  const target = window;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: s => {
        const init = create(null);
        init.detail = toText(s);
        apply(dispatch, target, [new NativeCustomEvent('cvn:ipc-message', init)]);
      },
    }),
  });
})();
