"""The Debian package and the files an install puts in place.

StagedInstall checks what `cmake --install` of this build tree puts under a staging folder. The other
classes work on the package scripts/package makes for the test service (localhost:8443 and the
build's own certificate authority: a test build of the package, not the release one): how the
script answers, what the package holds, and what installing it, running the installed program and
removing it again do to the system."""

import calendar
import datetime
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("CVN_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..")))
BUILD_DIR = os.environ.get("CVN_BUILD_DIR", "")
PACKAGE_BUILD_DIR = os.environ.get("CVN_PACKAGE_BUILD_DIR", "")
CERT_DIR = os.environ.get("CVN_CERT_DIR", "")
VERSION = os.environ.get("CVN_VERSION", "")
RELEASE_DATE = os.environ.get("CVN_RELEASE_DATE", "")
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "package")

NAME = "corvinelle-mail"
APP_ID = "com.corvinelle.mail"
HOST = "localhost:8443"
# What the package installs under /usr, and nothing else: a stray install rule (a test program, a
# library of the build) would land in every user's system.
FILES = {
    "usr/bin/corvinelle-mail",
    "usr/libexec/corvinelle-mail/corvinelle-mail",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in (16, 24, 32, 48, 64, 128, 256)),
    "usr/share/man/man1/corvinelle-mail.1.gz",
    "usr/share/doc/corvinelle-mail/copyright",
    "usr/share/doc/corvinelle-mail/changelog.gz",
}
# The libraries the program calls directly; each must be in Depends, found there from the binary.
DIRECT_LIBRARIES = {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0",
                    "libglib2.0-0", "libdbusmenu-glib4", "libidn2-0", "libpcre2-8-0"}


def run(argv, timeout=120, check=True, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def architecture():
    return run(["dpkg", "--print-architecture"]).stdout.strip()


def package_path():
    return os.path.join(PACKAGE_BUILD_DIR, f"{NAME}_{VERSION}_{architecture()}.deb")


def deb822(text):
    """Paragraphs of a control-style file: a list of {field: value}, continuation lines joined with
    newlines, as Debian's control files and machine-readable copyright files are written."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields, last = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and last:
                fields[last] += "\n" + line[1:]
            else:
                name, colon, value = line.partition(":")
                if not colon:
                    raise AssertionError(f"not a field: {line!r}")
                last = name
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def release_epoch():
    return calendar.timegm(datetime.date.fromisoformat(RELEASE_DATE).timetuple())


class StagedInstall(unittest.TestCase):
    """`cmake --install` of this build tree with prefix /usr, into a staging folder."""

    @classmethod
    def setUpClass(cls):
        if not BUILD_DIR:
            raise unittest.SkipTest("CVN_BUILD_DIR does not name the build tree")
        cls.stage = tempfile.mkdtemp(prefix="cvn-stage-")
        env = dict(os.environ, DESTDIR=cls.stage)
        run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], env=env)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, ignore_errors=True)

    def staged(self, path):
        return os.path.join(self.stage, path)

    def test_installed_desktop_entry_metainfo_and_manual_pass_their_validators(self):
        entry = run(["desktop-file-validate", self.staged(f"usr/share/applications/{APP_ID}.desktop")])
        # It exits 0 on warnings and hints; a clean entry prints nothing.
        self.assertEqual(entry.stdout + entry.stderr, "")
        run(["appstreamcli", "validate", "--no-net", self.staged(f"usr/share/metainfo/{APP_ID}.metainfo.xml")])
        # The tree as a whole: the metainfo's launchable and icon must be installed beside it.
        run(["appstreamcli", "validate-tree", "--no-net", self.stage])
        manual = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                      self.staged("usr/share/man/man1/corvinelle-mail.1.gz")], env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual(manual.stderr, "")

    def test_every_document_names_this_release(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")
        metainfo = ElementTree.parse(self.staged(f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        newest = metainfo.find("releases/release")
        self.assertEqual((newest.get("version"), newest.get("date")), (VERSION, RELEASE_DATE))

        # dpkg's own reader, so the changelog is also one Debian can parse.
        changelog = self.staged("usr/share/doc/corvinelle-mail/changelog.gz")
        with tempfile.NamedTemporaryFile("wb", suffix=".changelog") as plain:
            with gzip.open(changelog) as f:
                plain.write(f.read())
            plain.flush()
            entry = deb822(run(["dpkg-parsechangelog", "-l", plain.name]).stdout)[0]
        self.assertEqual((entry["Source"], entry["Version"]), (NAME, VERSION))
        self.assertEqual(int(entry["Timestamp"]), release_epoch())
        self.assertRegex(entry["Maintainer"], r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")

        with gzip.open(self.staged("usr/share/man/man1/corvinelle-mail.1.gz"), "rt") as f:
            title = f.readline()
        self.assertIn(f'"{RELEASE_DATE}" "corvinelle mail {VERSION}"', title)

    def test_copyright_is_in_the_machine_readable_format(self):
        with open(self.staged("usr/share/doc/corvinelle-mail/copyright"), encoding="utf-8") as f:
            header, *paragraphs = deb822(f.read())
        self.assertEqual(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = [p for p in paragraphs if "Files" in p]
        texts = {p["License"].split("\n")[0]: p["License"] for p in paragraphs if "Files" not in p}
        self.assertTrue(files and any(p["Files"].split() == ["*"] for p in files), "no paragraph for Files: *")
        for paragraph in files:
            self.assertTrue(paragraph.get("Copyright"), paragraph)
            name, _, inline = paragraph["License"].partition("\n")
            # Each licence named has its text, in the paragraph or in a licence paragraph of its own.
            self.assertTrue(inline.strip() or "\n" in texts.get(name, ""), f"licence {name!r} has no text")


class PackageScript(unittest.TestCase):
    """scripts/package: the test package, and what the script refuses. Sets up the package for the
    classes below."""

    def package(self, *args, cwd=None, build=PACKAGE_BUILD_DIR):
        env = dict(os.environ, CVN_PACKAGE_BUILD_DIR=build)
        return run([SCRIPT, *args], timeout=1500, check=False, cwd=cwd, env=env)

    def test_builds_the_package_and_prints_only_its_path(self):
        if not PACKAGE_BUILD_DIR or not CERT_DIR:
            self.skipTest("CVN_PACKAGE_BUILD_DIR and CVN_CERT_DIR name no folders")
        # The authority given relative to where the script is started, as a user types it.
        result = self.package(HOST, "ca.pem", cwd=CERT_DIR)
        self.assertEqual(result.returncode, 0, result.stderr[-4000:])
        self.assertEqual(result.stdout, package_path() + "\n")
        self.assertTrue(os.path.isfile(package_path()))

    def test_refuses_what_it_cannot_build_with_nothing_on_standard_output(self):
        with tempfile.TemporaryDirectory(prefix="cvn-package-") as build:
            for args, status, said in (
                (("a", "b", "c"), 2, "usage: scripts/package"),
                (("--help",), 2, "usage: scripts/package"),
                (("https://mail.example.org",), None, "it holds a scheme"),
                ((HOST, "missing.pem"), None, f'CORVINELLE_SERVICE_CA="{build}/missing.pem": the file does not exist'),
            ):
                with self.subTest(args=args):
                    result = self.package(*args, cwd=build, build=os.path.join(build, "tree"))
                    self.assertNotEqual(result.returncode, 0)
                    if status is not None:
                        self.assertEqual(result.returncode, status)
                    self.assertIn(said, result.stderr)
                    self.assertEqual(result.stdout, "")


class PackageFile(unittest.TestCase):
    """The .deb itself, as dpkg and lintian read it."""

    @classmethod
    def setUpClass(cls):
        cls.deb = package_path()
        if not os.path.isfile(cls.deb):
            raise unittest.SkipTest(f"{cls.deb} is not built (package.build makes it)")
        cls.fields = deb822(run(["dpkg-deb", "-f", cls.deb]).stdout)[0]
        cls.root = tempfile.mkdtemp(prefix="cvn-deb-")
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_control_fields(self):
        fields = self.fields
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]), (NAME, VERSION, architecture()))
        self.assertEqual((fields["Section"], fields["Priority"]), ("mail", "optional"))
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        self.assertTrue(fields["Homepage"].startswith("https://"))
        summary, _, extended = fields["Description"].partition("\n")
        self.assertTrue(summary and len(summary) <= 80 and not summary.endswith("."), summary)
        # The package is for one service host, and says which.
        self.assertIn(f"https://{HOST}/mail", extended)

    def test_depends_is_what_the_program_links_and_no_hand_written_list(self):
        depends = self.fields["Depends"]
        names = {re.match(r"[a-z0-9.+-]+", d.strip()).group(0) for d in depends.split(",")}
        self.assertLessEqual(DIRECT_LIBRARIES, names)
        self.assertFalse({n for n in names if n.endswith("-dev")}, "a development package in Depends")
        # dpkg-shlibdeps run anew on the packaged program gives the same field, word for word.
        work = tempfile.mkdtemp(prefix="cvn-shlibdeps-")
        self.addCleanup(shutil.rmtree, work, True)
        os.makedirs(os.path.join(work, "debian"))
        open(os.path.join(work, "debian", "control"), "w").close()
        for n, path in enumerate(("usr/bin/corvinelle-mail", "usr/libexec/corvinelle-mail/corvinelle-mail")):
            shutil.copy(os.path.join(self.root, path), os.path.join(work, f"program-{n}"))
        out = run(["dpkg-shlibdeps", "-O", "program-0", "program-1"], cwd=work).stdout
        computed = re.search(r"^shlibs:Depends=(.*)$", out, re.M).group(1)
        self.assertEqual(depends, computed)

    def test_every_dependency_comes_from_the_debian_archive(self):
        # A library this machine has from elsewhere (built here, a newer release) would make a package
        # that a fresh system cannot install.
        if not run(["apt-cache", "madison", "libc6"]).stdout.strip():
            self.skipTest("apt has no package lists here (apt-get update)")
        for dependency in self.fields["Depends"].split(","):
            name, op, wanted = re.fullmatch(r"\s*([a-z0-9.+-]+)(?:\s*\((\S+)\s+(\S+)\))?\s*", dependency).groups()
            versions = [line.split("|")[1].strip() for line in run(["apt-cache", "madison", name]).stdout.splitlines()]
            ok = [v for v in versions if op is None or run(["dpkg", "--compare-versions", v, op, wanted],
                                                           check=False).returncode == 0]
            self.assertTrue(ok, f"no version of {name} in the archive meets {dependency.strip()} ({versions})")

    def test_holds_the_installed_files_only_and_no_maintainer_scripts(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout.splitlines()
        files, folders = set(), set()
        for line in listing:
            mode, owner, _size, _day, _time, path = line.split(None, 5)
            path = path.removeprefix("./").rstrip("/")
            self.assertEqual(owner, "root/root", path)
            if mode.startswith("d"):
                folders.add(path)
                self.assertEqual(mode, "drwxr-xr-x", path)
            else:
                files.add(path)
                self.assertEqual(mode, "-rwxr-xr-x" if path.startswith(("usr/bin/", "usr/libexec/")) else "-rw-r--r--", path)
        self.assertEqual(files, FILES)
        self.assertEqual(folders, {p for f in FILES for p in self.parents(f)})
        # Triggers of the desktop database, the icon cache and the manual index do what scripts would.
        control = tempfile.mkdtemp(prefix="cvn-control-")
        self.addCleanup(shutil.rmtree, control, True)
        run(["dpkg-deb", "--control", self.deb, control])
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])
        with open(os.path.join(control, "md5sums"), encoding="utf-8") as f:
            self.assertEqual({line.split(None, 1)[1].strip() for line in f}, FILES)

    @staticmethod
    def parents(path):
        parts = path.split("/")[:-1]
        return {"/".join(parts[:i]) for i in range(1, len(parts) + 1)}

    def test_programs_are_stripped_and_hardened(self):
        for path in ("usr/bin/corvinelle-mail", "usr/libexec/corvinelle-mail/corvinelle-mail"):
            with self.subTest(path):
                program = os.path.join(self.root, path)
                sections = run(["readelf", "-SW", program]).stdout
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_", sections)
                self.assertNotIn(".comment", sections)
                dynamic = run(["readelf", "-dW", program]).stdout
                self.assertRegex(dynamic, r"FLAGS_1.*\bNOW\b.*\bPIE\b")
                self.assertNotRegex(dynamic, r"RPATH|RUNPATH")
                self.assertIn("GNU_RELRO", run(["readelf", "-lW", program]).stdout)
                self.assertRegex(run(["readelf", "--dyn-syms", "-W", program]).stdout, r"__\w+_chk@")

    def test_lintian_reports_no_error_or_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", "--display-info", "--tag-display-limit", "0",
                      self.deb], timeout=600, check=False)
        print(result.stdout, end="")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")


class InstalledPackage(unittest.TestCase):
    """apt-get installs the package as a user would, the program starts from /usr/bin under a private
    desktop and loads the service, and apt-get remove takes every file away again. Needs root, and a
    system where nothing of the package is installed yet: it leaves any other copy alone."""

    def setUp(self):
        self.deb = package_path()
        if not os.path.isfile(self.deb):
            self.skipTest(f"{self.deb} is not built (package.build makes it)")
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root (CI runs this as root on a machine of its own)")
        status = self.status()
        if status != "not-installed":
            self.skipTest(f"{NAME} is already known to dpkg here ({status}); this test installs and removes "
                          "the package, so it leaves that copy alone")
        present = sorted("/" + f for f in FILES if os.path.lexists("/" + f))
        if present:
            self.skipTest(f"files of the package are already on this system, installed by something else: "
                          f"{', '.join(present)}; installing would overwrite them and removing delete them")

    @staticmethod
    def status():
        result = run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", NAME], check=False)
        return result.stdout.strip() if result.returncode == 0 else "not-installed"

    @staticmethod
    def apt_get(*args):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        return run(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=300", *args], timeout=900, env=env,
                   cwd=PACKAGE_BUILD_DIR)

    @staticmethod
    def listing(folders):
        # Caches that the desktop's triggers write for every package may appear; nothing else may.
        caches = {"icon-theme.cache", "mimeinfo.cache"}
        return {folder: set(os.listdir(folder)) - caches if os.path.isdir(folder) else None for folder in folders}

    def test_installs_runs_from_usr_bin_and_removes_without_a_trace(self):
        # Every folder the package puts something in, and their parents, as they were before.
        folders = sorted({"/" + p for f in FILES for p in PackageFile.parents(f)})
        before = self.listing(folders)

        self.addCleanup(self.purge_if_installed)
        self.apt_get("install", "./" + os.path.basename(self.deb))
        self.assertEqual(self.status(), f"installed {VERSION}")
        installed = [p for p in run(["dpkg", "-L", NAME]).stdout.splitlines() if p not in ("", "/.")]
        self.assertEqual({p.lstrip("/") for p in installed if not os.path.isdir(p)}, FILES)

        with open(f"/usr/share/applications/{APP_ID}.desktop", encoding="utf-8") as f:
            entry = dict(re.findall(r"(?m)^(\w+)=(.*)$", f.read()))
        self.run_installed_program(entry["StartupWMClass"])

        self.apt_get("remove", NAME)
        self.assertEqual(self.status(), "not-installed")
        left = [p for p in installed if os.path.lexists(p) and not (os.path.isdir(p) and self.owned_by_others(p))]
        self.assertEqual(left, [])
        after = self.listing(folders)
        # The same entries as before, and a folder that only the package had is gone.
        for folder in folders:
            self.assertEqual(after[folder], before[folder], folder)

    def run_installed_program(self, window_class):
        """Starts /usr/bin/corvinelle-mail on a private desktop against the demo service and waits for
        its window and the service's page."""
        sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
        import harness

        harness.APP = "/usr/bin/corvinelle-mail"
        with harness.Desktop() as desktop:
            app = desktop.start_app()
            window = desktop.wait_window()
            # The service host and its authority are the ones the package was built with.
            loaded = desktop.wait_report("loaded")
            self.assertEqual(loaded[0]["href"], f"https://{HOST}/mail")
            # Docks match the window to the menu entry by this class.
            self.assertIn(f'"{window_class}"', desktop.window_property(window, "WM_CLASS"))
            self.assertTrue(app.running())

    @staticmethod
    def owned_by_others(path):
        return run(["dpkg-query", "-S", path], check=False).returncode == 0

    def purge_if_installed(self):
        if self.status() != "not-installed":
            run(["dpkg", "--purge", NAME], timeout=300, check=False)


if __name__ == "__main__":
    unittest.main()
