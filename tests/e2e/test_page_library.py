"""The page library and the event scripts as the program makes them, run with a fake engine around
them (bridge_helpers): the members call exactly the built-in plugins' commands, events reach their
handlers through the native side's own scripts (made by cvn_page_scripts), once stays once when the
event is faster than listen's answer, a failing handler stops no other, and drag regions press
only where they should. The real web view's side is in test_events."""

import shutil
import unittest

from bridge_helpers import run_page_scripts

SCENARIOS = r"""
const native = (...args) => require('child_process').execFileSync(process.env.CVN_PAGE_SCRIPTS, args, { encoding: 'utf8' });
const commandOf = request => decodeURIComponent(request.url.slice('ipc://localhost/'.length));
const listenAnswers = first => { let next = first; return request => ok(commandOf(request) === 'plugin:event|listen' ? next++ : null); };

async function scenarios() {
  const out = {};

  {
    const doc = documentWith(() => ok(null));
    const camelCase = name => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
    out.members = {};
    for (const member of ['window', 'webview', 'app', 'path', 'image', 'menu', 'tray']) {
      out.members[member] = {
        functions: doc.run(`Object.keys(window.corvinelle.${member}).filter(n => typeof window.corvinelle.${member}[n] === 'function')`),
        commands: scripts.builtinCommands[member].map(camelCase),
        frozen: doc.run(`Object.isFrozen(window.corvinelle.${member})`),
      };
    }
    await doc.run(`Promise.all(Object.keys(window.corvinelle.window).map(name => window.corvinelle.window[name]({ called: name })))`);
    await doc.run(`window.corvinelle.menu.new()`);
    await doc.run(`(() => { const o = window.corvinelle.opener;
      return Promise.all([o.openUrl('https://x'), o.openUrl('https://y', 'viewer'), o.revealItemInDir('/a'),
                          o.revealItemInDir(['/a', '/b']), o.openPath('/p'), o.openPath('/q', 'editor')]); })()`);
    out.calls = doc.fetches.map(request => [commandOf(request), JSON.parse(request.body)]);
    out.library = doc.run(`(() => { const api = window.corvinelle;
      return { webviewWindow: Object.keys(api.webviewWindow).sort(),
               windowAndWebview: Object.keys(api.window).concat(Object.keys(api.webview)).sort(),
               path: [api.path.sep, api.path.delimiter],
               notification: [Object.keys(api.notification), Object.isExtensible(api.notification)],
               opener: [Object.keys(api.opener), Object.isExtensible(api.opener)],
               dpi: [new api.dpi.LogicalSize(100, 50).toPhysical(1.5), new api.dpi.PhysicalPosition(3, 5).toLogical(2),
                     new api.dpi.PhysicalSize(300, 200).toLogical(2), new api.dpi.LogicalPosition(1.25, 2).toPhysical(2)] }; })()`);
  }

  {
    // The native side's scripts reach the page before listen's answer does.
    let release;
    const held = new Promise(resolve => { release = resolve; });
    const doc = documentWith(request => (commandOf(request) === 'plugin:event|listen' ? held.then(() => ok(7)) : ok(null)));
    doc.run(`window.__heard = []; window.__once = window.corvinelle.event.once('one', data => window.__heard.push(data.payload));`);
    await tick(10);
    const listen = JSON.parse(doc.fetches[0].body);
    doc.run(native('--listen', 'one', '7', JSON.stringify(listen.target), String(listen.handler)));
    doc.run(native('--emit', 'one', '1', '7'));
    doc.run(native('--emit', 'one', '2', '7'));
    release();
    await doc.run('window.__once');
    await tick(20);
    doc.run(native('--emit', 'one', '3', '7'));
    out.onceEarly = {
      heard: doc.run('window.__heard.slice()'),
      calls: doc.fetches.map(request => [commandOf(request), JSON.parse(request.body)]),
      records: doc.run(`Object.getOwnPropertyNames(window.__internal_unstable_listeners_object_id__.one)`),
      handlerLeft: doc.run(`window.__CVN_BRIDGE__.callbacks.has(${listen.handler})`),
    };
  }

  {
    // Two listeners of one event, the first one failing; an emission naming them and one unknown.
    const doc = documentWith(listenAnswers(10));
    doc.run(`window.__heard = [];`);
    await doc.run(`Promise.all([window.corvinelle.event.listen('e', () => { throw new Error('the first fails'); }),
                                window.corvinelle.event.listen('e', data => window.__heard.push(data), { target: 'main' })])`);
    for (const [index, id] of [[0, '10'], [1, '11']]) {
      const listen = JSON.parse(doc.fetches[index].body);
      doc.run(native('--listen', 'e', id, JSON.stringify(listen.target), String(listen.handler)));
    }
    const uncaught = [];
    const onUncaught = failure => uncaught.push(String(failure));
    process.on('uncaughtException', onUncaught);
    doc.run(native('--emit', 'e', '{"x":1}', '10', '99', '11'));
    doc.run(native('--emit', 'nobody', '{"x":2}', '10'));
    await tick(20);
    process.off('uncaughtException', onUncaught);
    out.dispatch = { heard: doc.run('window.__heard'), uncaught,
                     record: doc.run(`window.__internal_unstable_listeners_object_id__.e[11]`) };
  }

  {
    const doc = documentWith(() => ok(null));
    doc.run(`window.__presses = (() => {
      const region = new Element('div', { 'data-cvn-drag-region': '' });
      const elements = { region, inside: new Element('span', {}, region), button: new Element('button', {}, region),
                         link: new Element('a', { href: '#' }, region), field: new Element('input', {}, region),
                         editable: new Element('div', { contenteditable: '' }, region),
                         notEditable: new Element('div', { contenteditable: 'false' }, region),
                         outside: new Element('div', {}) };
      elements.inButton = new Element('span', {}, elements.button);
      return { elements, press: (name, init) => window.dispatchEvent(new MouseEvent('mousedown',
        Object.assign({ target: name === 'window' ? undefined : elements[name], button: 0, detail: 1 }, init))) };
    })();`);
    out.dragRegions = [];
    for (const [name, init] of [['region', {}], ['inside', {}], ['region', { detail: 2 }], ['region', { detail: 3 }],
                                ['region', { button: 1 }], ['region', { button: 2 }], ['button', {}], ['inButton', {}],
                                ['link', {}], ['field', {}], ['editable', {}], ['notEditable', {}], ['outside', {}],
                                ['window', {}]]) {
      const before = doc.fetches.length;
      doc.run(`window.__presses.press(${JSON.stringify(name)}, ${JSON.stringify(init)})`);
      await tick(5);
      out.dragRegions.push([name, init, doc.fetches.slice(before).map(commandOf)]);
    }
    out.dragRegionConsole = doc.console;
  }
  return out;
}
"""


class PageLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("node"):
            raise AssertionError("node is missing: scripts/deps/bridge.txt installs it")
        cls.seen = run_page_scripts("0123456789abcdefghij", SCENARIOS)

    def test_members_call_exactly_the_builtin_plugins_commands(self):
        for member, seen in self.seen["members"].items():
            with self.subTest(member=member):
                self.assertEqual(sorted(seen["functions"]), sorted(seen["commands"]))
                self.assertTrue(seen["frozen"])
        # Each function sends its argument to its own command.
        called = {command: payload.get("called") for command, payload in self.seen["calls"]
                  if command.startswith("plugin:window|")}
        self.assertEqual(len(called), 12)
        self.assertEqual(called["plugin:window|start_dragging"], "startDragging")
        self.assertEqual(called["plugin:window|get_all_windows"], "getAllWindows")
        self.assertEqual(called["plugin:window|show"], "show")
        self.assertIn(["plugin:menu|new", {}], self.seen["calls"], "no arguments send an empty object")
        library = self.seen["library"]
        self.assertEqual(library["webviewWindow"], library["windowAndWebview"])
        self.assertEqual(library["path"], ["/", ":"])
        # Filled by the notification script, and frozen.
        self.assertEqual(library["notification"], [[
            "sendNotification", "requestPermission", "isPermissionGranted", "registerActionTypes", "onAction",
            "onNotificationReceived", "removeActive", "removeAllActive", "active", "pending", "cancel", "cancelAll",
            "channels", "createChannel", "removeChannel", "Schedule", "ScheduleEvery", "Importance", "Visibility"],
            False])
        self.assertEqual(library["opener"], [["openUrl", "revealItemInDir", "openPath"], False])
        # A single path is a list of one; a program to open with goes as `with`, or not at all.
        self.assertEqual([call for call in self.seen["calls"] if call[0].startswith("plugin:opener|")], [
            ["plugin:opener|open_url", {"url": "https://x"}],
            ["plugin:opener|open_url", {"url": "https://y", "with": "viewer"}],
            ["plugin:opener|reveal_item_in_dir", {"paths": ["/a"]}],
            ["plugin:opener|reveal_item_in_dir", {"paths": ["/a", "/b"]}],
            ["plugin:opener|open_path", {"path": "/p"}],
            ["plugin:opener|open_path", {"path": "/q", "with": "editor"}],
        ])
        self.assertEqual(library["dpi"], [{"width": 150, "height": 75}, {"x": 1.5, "y": 2.5},
                                          {"width": 150, "height": 100}, {"x": 3, "y": 4}])

    def test_once_is_once_when_the_event_comes_before_the_answer(self):
        seen = self.seen["onceEarly"]
        self.assertEqual(seen["heard"], [1])
        self.assertEqual([call[0] for call in seen["calls"]], ["plugin:event|listen", "plugin:event|unlisten"])
        self.assertEqual(seen["calls"][1][1], {"event": "one", "eventId": 7})
        self.assertEqual(seen["records"], [], "the record went before the native side was told")
        self.assertFalse(seen["handlerLeft"])

    def test_a_failing_handler_stops_no_other_and_still_reaches_the_console(self):
        seen = self.seen["dispatch"]
        self.assertEqual(seen["heard"], [{"event": "e", "payload": {"x": 1}, "id": 11}])
        self.assertEqual(seen["uncaught"], ["Error: the first fails"])
        self.assertEqual(seen["record"]["target"], {"kind": "AnyLabel", "label": "main"})

    def test_drag_regions_move_on_a_left_press_and_maximise_on_a_double_click(self):
        presses = {(name, tuple(sorted(init.items()))): commands for name, init, commands in self.seen["dragRegions"]}
        expected = {
            ("region", ()): ["plugin:window|start_dragging"],
            ("inside", ()): ["plugin:window|start_dragging"],
            ("region", (("detail", 2),)): ["plugin:window|toggle_maximize"],
            ("region", (("detail", 3),)): [],
            ("region", (("button", 1),)): [],
            ("region", (("button", 2),)): [],
            ("button", ()): [],
            ("inButton", ()): [],
            ("link", ()): [],
            ("field", ()): [],
            ("editable", ()): [],
            ("notEditable", ()): ["plugin:window|start_dragging"],
            ("outside", ()): [],
            ("window", ()): [],
        }
        self.assertEqual(presses, expected)
        # The commands' refusal is swallowed: nothing for the page's console.
        self.assertEqual(self.seen["dragRegionConsole"], [])


if __name__ == "__main__":
    unittest.main()
