// Drag regions: a left-button press on an element marked data-cvn-drag-region (or inside one)
// moves the window, a double click toggles maximise. Controls the user presses for themselves
// (buttons, links, form fields, editable text) keep their press. Both go through the window
// commands, so they do what the capability lets the page do and nothing more.
const bridge = window.__CVN_BRIDGE__;
const apply = Reflect.apply;
const addEventListener = EventTarget.prototype.addEventListener;
const closest = Element.prototype.closest;
const buttonOf = Object.getOwnPropertyDescriptor(MouseEvent.prototype, 'button').get;
const detailOf = Object.getOwnPropertyDescriptor(UIEvent.prototype, 'detail').get;
const targetOf = Object.getOwnPropertyDescriptor(Event.prototype, 'target').get;
const then = Promise.prototype.then;
const region = '[data-cvn-drag-region]';
const control = 'a, button, input, select, textarea, option, label, summary, ' +
  '[contenteditable]:not([contenteditable="false"]), ' +
  '[role="button"], [role="link"], [role="checkbox"], [role="menuitem"], [role="tab"], [role="textbox"]';
const ignore = () => {};

function command(name) {
  // Refused by this system's capability; the page has nothing to do about it.
  apply(then, bridge.invoke('plugin:window|' + name), [ignore, ignore]);
}

apply(addEventListener, window, ['mousedown', event => {
  if (apply(buttonOf, event, []) !== 0) return;
  const target = apply(targetOf, event, []);
  let inRegion = false;
  try {
    inRegion = apply(closest, target, [region]) !== null && apply(closest, target, [control]) === null;
  } catch (notAnElement) {
    return;
  }
  if (!inRegion) return;
  const clicks = apply(detailOf, event, []);
  if (clicks === 2) command('toggle_maximize');
  else if (clicks === 1) command('start_dragging');
}]);
