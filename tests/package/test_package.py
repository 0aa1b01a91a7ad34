"""The files an install puts in place: StagedInstall checks what `cmake --install` of this build tree
puts under a staging folder."""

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


if __name__ == "__main__":
    unittest.main()
