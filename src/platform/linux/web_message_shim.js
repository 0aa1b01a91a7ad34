(() => {
  // Handed to the bridge world through a DOM event: the page's own world cannot reach the
  // engine's message handler. Everything used here is taken before any page script runs, and the
  // event's options have no prototype: what is sent carries the invoke key, and a page must not
  // see it through a replaced String or Function.prototype.call, or a getter on Object.prototype.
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
