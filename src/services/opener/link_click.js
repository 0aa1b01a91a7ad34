// Links the page means to open elsewhere (a "_blank" target, or Ctrl or Shift held) go to the
// person's own programs through open_url instead of a new window. Added before any page script,
// as a bubbling listener on the window, so every handler of the page on the link and its
// ancestors has had its say first; it never stops the click from going on. The built-ins used
// are taken now, so a page that replaces them later does not change what a click does.
//
// `ownOrigins` (defined before this script) are the origins whose documents the bridge lets
// open links: the service's and the program's own. In any other document (a frame of another
// origin, a foreign page the window was taken to) open_url would be refused after the click was
// already prevented, and the link would do nothing; there the click keeps its own way (a new
// window for "_blank"), decided now, while the engine still counts it as the person's.
const documentOrigin = self.origin;
const bridge = window.__CVN_BRIDGE__;
const invoke = bridge.invoke;
const apply = Reflect.apply;
const addEventListener = EventTarget.prototype.addEventListener;
const preventDefault = Event.prototype.preventDefault;
const composedPath = Event.prototype.composedPath;
const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
const defaultPreventedOf = getter(Event.prototype, 'defaultPrevented');
const buttonOf = getter(MouseEvent.prototype, 'button');
const metaOf = getter(MouseEvent.prototype, 'metaKey');
const altOf = getter(MouseEvent.prototype, 'altKey');
const ctrlOf = getter(MouseEvent.prototype, 'ctrlKey');
const shiftOf = getter(MouseEvent.prototype, 'shiftKey');
const nodeNameOf = getter(Node.prototype, 'nodeName');
const hrefOf = getter(HTMLAnchorElement.prototype, 'href');
const targetOf = getter(HTMLAnchorElement.prototype, 'target');
const upper = String.prototype.toUpperCase;
const protocolOf = getter(URL.prototype, 'protocol');
const hrefOfUrl = getter(URL.prototype, 'href');
const NativeURL = URL;
const outside = ['http:', 'https:', 'mailto:', 'tel:'];
const includes = Array.prototype.includes;

function firstAnchor(event) {
  const path = apply(composedPath, event, []);
  for (let i = 0; i < path.length; i += 1) {
    const node = path[i];
    let name;
    try {
      name = apply(nodeNameOf, node, []);
    } catch (notANode) {
      continue;  // the window itself
    }
    if (typeof name === 'string' && apply(upper, name, []) === 'A') return node;
  }
  return null;
}

const mayOpen = apply(includes, ownOrigins, [documentOrigin]);

if (mayOpen) apply(addEventListener, window, ['click', event => {
  if (apply(defaultPreventedOf, event, []) || apply(buttonOf, event, []) !== 0) return;
  if (apply(metaOf, event, []) || apply(altOf, event, [])) return;
  const anchor = firstAnchor(event);
  if (anchor === null) return;
  let href;
  let target;
  try {
    href = apply(hrefOf, anchor, []);
    target = apply(targetOf, anchor, []);
  } catch (notAnHtmlAnchor) {
    return;  // an <a> of another namespace (SVG): its link goes its own way
  }
  if (!href) return;
  if (target !== '_blank' && !apply(ctrlOf, event, []) && !apply(shiftOf, event, [])) return;
  let url;
  try {
    url = new NativeURL(href);
  } catch (unparsable) {
    return;
  }
  if (!apply(includes, outside, [apply(protocolOf, url, [])])) return;
  apply(preventDefault, event, []);
  const text = apply(hrefOfUrl, url, []);
  // Not waited for: a refusal or a failed launch surfaces as the page's unhandled rejection.
  apply(invoke, bridge, ['plugin:opener|open_url', { url: text }]);
}]);
