"""The page's notifications through the real Windows program under Wine: bridge requests raised
through the stand-in runtime as the page's bridge sends them, with the invoke key read from the
document-start scripts the program registered; toasts shown through the stand-in toast classes,
and their activations raised there."""

import json
import os
import re
import shutil
import urllib.parse

from standin_helpers import ORIGIN, StandinTestCase
from wine_desktop import APP, IDENTIFIER, holds_for, wait_until

LISTENER = 77  # the page's channel that hears actionPerformed
DEVELOPMENT_IDENTITY = r"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\WindowsPowerShell\v1.0\powershell.exe"
ANSWER = re.compile(r"^Environment\.CreateWebResourceResponse (\d+) .*?\[(.*?)\] (.*)$")


class Notifications(StandinTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The toast document the system of today is given; Wine's own default is older.
        done = cls.desktop.wine("winecfg", "/v", "win10")
        assert done.returncode == 0, done.stderr

    def start_keyed(self, **kwargs):
        """Starts the program and takes its invoke key from its document-start scripts, as the
        page's bridge holds it."""
        self.start(**kwargs)
        keys = {m for script in self.scripts() for m in re.findall(r'const key = ("[^"]*");', script)}
        self.assertEqual(len(keys), 1, "one invoke key in the document-start scripts")
        self.key = json.loads(keys.pop())
        self.assertEqual(len(self.key), 20)
        self.callback = 0

    def answers(self):
        return [line for line in self.calls() if line.startswith("Environment.CreateWebResourceResponse ")]

    def invoke(self, command, payload, origin=ORIGIN):
        """Sends what the page's bridge sends for one call and returns the answer's status, its
        status header and its body."""
        self.callback += 2
        headers = {"Origin": origin, "Content-Type": "application/json", "Cvn-Callback": self.callback,
                   "Cvn-Error": self.callback + 1, "Cvn-Invoke-Key": self.key, "Cvn-Frame": "top"}
        before = len(self.answers())
        self.send("WebResourceRequested", "POST", "http://ipc.localhost/" + urllib.parse.quote(command, safe=""),
                  "\n".join(f"{name}: {value}" for name, value in headers.items()), json.dumps(payload))
        line = wait_until(lambda: self.answers()[before:], what=f"the answer to {command}")[0]
        status, head, body = ANSWER.match(line).groups()
        fields = dict(field.split(": ", 1) for field in head.split("|") if field)
        return int(status), fields.get("Cvn-Status"), json.loads(body)

    def shown(self):
        return [line[len("Notifier.Show "):] for line in self.toasts() if line.startswith("Notifier.Show ")]

    def reports(self):
        head = f"WebView.ExecuteScript window.__CVN_BRIDGE__.runCallback({LISTENER}, {{ message: "
        return [json.loads(line[len(head):line.rindex(", index: ")]) for line in self.calls() if line.startswith(head)]

    def test_a_toast_is_shown_and_its_first_activation_reaches_the_listener(self):
        self.start_keyed()
        types = [{"id": "msg", "actions": [{"id": "reply", "title": "Reply"}, {"id": "later", "title": "Later"}]}]
        self.assertEqual(self.invoke("plugin:notification|register_action_types", {"types": types}), (200, "ok", None))
        listener = {"event": "actionPerformed", "handler": f"__CHANNEL__:{LISTENER}"}
        self.assertEqual(self.invoke("plugin:notification|register_listener", listener), (200, "ok", None))
        # Page text is text: the document holds it escaped, never as markup.
        cases = [("<b>Tap</b> & co", "&lt;b&gt;Tap&lt;/b&gt; &amp; co", "", "tap"),
                 ("Button", "Button", "reply", "reply")]
        for n, (title, text, arguments, action) in enumerate(cases):
            with self.subTest(action=action):
                options = {"id": 500 + n, "title": title, "body": "x & <y>", "sound": "Mail", "actionTypeId": "msg"}
                self.assertEqual(self.invoke("plugin:notification|notify", {"options": options}), (200, "ok", None))
                wait_until(lambda: len(self.shown()) > n, what="the toast")
                self.assertEqual(self.shown()[n], IDENTIFIER + " " +
                                 '<toast duration="short"><visual><binding template="ToastGeneric">'
                                 f'<text id="1">{text}</text><text id="2"/><text id="3">x &amp; &lt;y&gt;</text>'
                                 '</binding></visual><audio src="ms-winsoundevent:Notification.Mail"/><actions>'
                                 '<action content="Reply" arguments="reply"/><action content="Later" '
                                 'arguments="later"/></actions></toast>')
                self.raise_toast(text + "</text>", "activated", arguments)
                report = wait_until(lambda: self.reports()[n:], what=f"the report of {action!r}")[0]
                self.assertEqual((report["actionId"], report["inputValue"]), (action, None))
                self.assertEqual((report["notification"]["id"], report["notification"]["title"]), (500 + n, title))
                # Only the first outcome is waited for: a later click reports nothing.
                self.raise_toast(text + "</text>", "activated", arguments)
                holds_for(lambda: len(self.reports()) == n + 1, seconds=2, what="one report")

    def test_a_refused_origin_gets_no_toast_and_a_development_build_its_identity(self):
        # Run from a build folder, as a development build is: its toasts go under the shell's identity.
        folder = os.path.join(self.desktop.folder, "target", "release")
        os.makedirs(folder)
        program = shutil.copy(APP, folder)
        self.start_keyed(program=program)
        options = {"options": {"title": "From elsewhere"}}
        self.assertEqual(self.invoke("plugin:notification|notify", options, origin="https://evil.example"),
                         (200, "error", "Command plugin:notification|notify not allowed by ACL"))
        # The same request from the service shows its toast: the refusal was the origin's.
        self.assertEqual(self.invoke("plugin:notification|notify", options), (200, "ok", None))
        wait_until(lambda: self.shown(), what="the service's toast")
        holds_for(lambda: len(self.shown()) == 1, seconds=1, what="one toast")
        self.assertTrue(self.shown()[0].startswith(DEVELOPMENT_IDENTITY + " <toast "), self.shown())
