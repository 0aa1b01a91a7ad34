"""What the desktop benchmarks share: the end-to-end tests' private desktop (Xvfb, openbox, a session
bus, fresh XDG folders) with the benchmark's demo service (bench_service.py), programs started with
fresh profiles, and what the kernel says about a process tree."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
URL = "https://localhost:8443/mail"
# When the page's smoothness measurement starts, in ms after load: after the memory sample.
SMOOTH_DELAY_MS = 15000


def programs(build):
    """The paths of our program and the minimal one, after checking the build holds them."""
    app = os.path.join(build, "src", "corvinelle-mail")
    minimal = os.path.join(build, "bench", "webview_start", "webview_start_minimal")
    certs = os.path.join(build, "certs")
    for path in (app, minimal, os.path.join(certs, "localhost.pem")):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the bench preset into {build} first (scripts/bench does)")
    os.environ["CVN_APP"] = app
    os.environ["CVN_CERT_DIR"] = certs
    sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
    return app, minimal


def desktop_class():
    import harness  # only once programs() has named the build to it

    class BenchDesktop(harness.Desktop):
        def _start_service(self):
            process = self.spawn("demo-service", [
                sys.executable, os.path.join(HERE, "bench_service.py"), str(SMOOTH_DELAY_MS),
                "--port", str(harness.SERVICE_PORT), "--cert", os.path.join(harness.CERT_DIR, "localhost.pem"),
                "--key", os.path.join(harness.CERT_DIR, "localhost-key.pem")])
            harness.wait_until(lambda: "ready" in harness.read_text(process.out_path) or not process.running(),
                               what="the demo service")
            if not process.running():
                raise RuntimeError("demo service failed: " + process.stderr())
            self.service_process = process

        def launch(self, name, argv, home=None):
            """Starts argv with a profile of its own (fresh HOME and XDG folders), or with the one of
            an earlier launch's `home`; returns the process and the time.time() just before it started."""
            fresh = home is None
            if fresh:
                home = tempfile.mkdtemp(prefix=name + "-", dir=self.root)
            run_env = dict(self.env, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                           XDG_CONFIG_HOME=home + "/config", XDG_RUNTIME_DIR=home + "/runtime")
            os.makedirs(run_env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
            started = time.time()
            process = harness.Process(name, argv, run_env, home)
            self.processes.append(process)  # stopped with the desktop, should a measurement fail
            process.home = home
            process.owns_home = fresh
            return process, started

        def end(self, process):
            process.stop()
            if process.owns_home:
                shutil.rmtree(process.home, ignore_errors=True)

        def clear(self):
            self.service("/__requests", "DELETE")
            self.service("/__reports", "DELETE")

        def first(self, what, since, timeout=60.0, kind=None):
            """The server time of the first GET /mail (what="request") or report of `kind` after
            `since`."""
            def found():
                if what == "request":
                    times = [r["time"] for r in self.requests() if r["path"] == "/mail" and r["time"] >= since]
                else:
                    times = [r for r in self.reports(kind) if r["serverTime"] >= since]
                return times[0] if times else None
            return harness.wait_until(found, timeout=timeout, interval=0.01, what=f"{what} {kind or ''}")

    return BenchDesktop


def children_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    return children


def tree(pid):
    """pid and every descendant of it."""
    children = children_map()
    out, todo = [], [pid]
    while todo:
        current = todo.pop()
        out.append(current)
        todo.extend(children.get(current, []))
    return out


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def rollup(pid):
    """The fields of /proc/PID/smaps_rollup in kB ({} when the process is gone)."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return fields


def private_mb(pid):
    fields = rollup(pid)
    return (fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)) / 1024


def pss_mb(pids):
    return sum(rollup(pid).get("Pss", 0) for pid in pids) / 1024


def threads_of(pid):
    """{thread id: (CPU nanoseconds so far, context switches so far)} of process pid's live
    threads; a context switch is a wake-up of a thread that slept or was preempted."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                cpu = int(f.read().split()[0])
            switches = 0
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            out[int(task)] = (cpu, switches)
        except (OSError, IndexError, ValueError):
            pass
    return out


def cpu_and_wakeups(before, after):
    """CPU seconds and wake-ups between two threads_of() samples, over the threads alive at the
    second (one that started in between counts from zero)."""
    cpu = sum(c - before.get(t, (0, 0))[0] for t, (c, _) in after.items()) / 1e9
    woken = sum(w - before.get(t, (0, 0))[1] for t, (_, w) in after.items())
    return cpu, woken
