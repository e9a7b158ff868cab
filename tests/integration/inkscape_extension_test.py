#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Inkscape extension's script run the way Inkscape runs an effect: its
options, then the path of a temporary copy of the document (or the document
on standard input). A stand-in tool writes its arguments, its session and the
drawing it was given into a FIFO that the test reads, so the test waits for the
detached start itself, never for a fixed time."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.environ.get("ORMEL_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXTENSION = os.path.join(SOURCE, "integration", "inkscape")
SCRIPT = os.path.join(EXTENSION, "ormelcut_send.py")
FIXTURE = os.path.join(SOURCE, "tests", "fixtures", "svg_drawings", "editor_layers.svg")
SEPARATOR = b"@@drawing@@\n"
# Inkscape itself runs only in a test of its own, which reports itself skipped
# (exit 77) where Inkscape is not installed.
FROM_MENU = "--from-inkscape-menu" in sys.argv

STUB = """#!/bin/sh
{
  printf '%s\\n' "$@"
  echo "session $(cut -d' ' -f6 /proc/$$/stat)"
  printf '@@drawing@@\\n'
  cat "$2"
} > "$ORMELCUT_TEST_RECORD"
"""


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class SendToOrmelCut(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="ormel-inkscape-test-")
        self.tmp = os.path.join(self.root, "tmp")
        self.bin = os.path.join(self.root, "bin")
        self.empty = os.path.join(self.root, "empty")
        for folder in (self.tmp, self.bin, self.empty):
            os.mkdir(folder)
        self.stub = os.path.join(self.bin, "ormelcut-tool")
        with open(self.stub, "w") as f:
            f.write(STUB)
        os.chmod(self.stub, 0o755)
        self.record = os.path.join(self.root, "record")
        os.mkfifo(self.record)
        self.env = {"PATH": "/usr/bin:/bin", "TMPDIR": self.tmp, "ORMELCUT_TEST_RECORD": self.record,
                    "ORMELCUT_TOOL": self.stub}
        # What Inkscape hands an effect: a temporary copy under a name of its own.
        self.document = os.path.join(self.root, "ink_ext_XXXXXX.svgQ2ZW41")
        shutil.copyfile(FIXTURE, self.document)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_script(self, args, stdin=b"", env=None):
        return subprocess.run([sys.executable, SCRIPT] + args, input=stdin, env=self.env if env is None else env,
                              capture_output=True, timeout=60)

    def recorded(self):
        """The stand-in tool's arguments, its session and the drawing's bytes."""
        box = {}

        def read():
            with open(self.record, "rb") as f:
                box["data"] = f.read()

        reader = threading.Thread(target=read)
        reader.start()
        reader.join(60)
        if reader.is_alive():
            with open(self.record, "wb"):
                pass  # lets the reader go before failing
            reader.join()
            self.fail("the tool was never started")
        head, _, drawing = box["data"].partition(SEPARATOR)
        lines = head.decode().splitlines()
        return lines[:-1], int(lines[-1].split()[1]), drawing

    def expect_started_on_copy(self, result, name, content):
        self.assertEqual(result.returncode, 0, result.stderr)
        # Nothing on stdout: Inkscape keeps the document as it was.
        self.assertEqual(result.stdout, b"")
        args, session, drawing = self.recorded()
        self.assertEqual(len(args), 2, args)
        self.assertEqual(args[0], "--svg")
        path = args[1]
        self.assertEqual(os.path.basename(path), name)
        folder = os.path.dirname(path)
        self.assertEqual(os.path.dirname(folder), self.tmp)
        self.assertTrue(os.path.basename(folder).startswith("ormelcut-inkscape-"))
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(drawing, content)
        # Detached: in a session of its own, so it outlives Inkscape's wait.
        self.assertNotEqual(session, os.getsid(0))
        return path

    def test_inkscape_call_starts_the_tool_on_a_copy_named_after_the_document(self):
        result = self.run_script(["--id=outline", "--selected-nodes=", self.document])
        path = self.expect_started_on_copy(result, "label.svg", read_file(FIXTURE))
        # Inkscape's own copy is left for Inkscape to remove.
        self.assertTrue(os.path.exists(self.document))
        self.assertNotEqual(path, self.document)

    def test_document_on_standard_input(self):
        result = self.run_script(["--id=outline"], stdin=read_file(FIXTURE))
        self.expect_started_on_copy(result, "label.svg", read_file(FIXTURE))

    def test_tool_found_on_path(self):
        env = dict(self.env)
        del env["ORMELCUT_TOOL"]
        env["PATH"] = self.bin + ":/usr/bin:/bin"
        self.expect_started_on_copy(self.run_script([self.document], env=env), "label.svg", read_file(FIXTURE))

    def test_unsaved_or_oddly_named_documents_get_a_safe_name(self):
        cases = [
            (b'<svg xmlns="http://www.w3.org/2000/svg"><rect width="1" height="1"/></svg>', "drawing.svg"),
            (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"'
             b' sodipodi:docname="../../etc/sign:v2"/>', "sign_v2.svg"),
            (b"not XML at all", "drawing.svg"),
        ]
        for content, name in cases:
            with self.subTest(name=name):
                with open(self.document, "wb") as f:
                    f.write(content)
                self.expect_started_on_copy(self.run_script([self.document]), name, content)

    def test_copies_older_than_a_day_are_removed(self):
        old = os.path.join(self.tmp, "ormelcut-inkscape-old")
        recent = os.path.join(self.tmp, "ormelcut-inkscape-recent")
        other = os.path.join(self.tmp, "someone-else-old")
        for folder in (old, recent, other):
            os.mkdir(folder)
        two_days_ago = time.time() - 2 * 24 * 60 * 60
        for folder in (old, other):
            os.utime(folder, (two_days_ago, two_days_ago))
        self.expect_started_on_copy(self.run_script([self.document]), "label.svg", read_file(FIXTURE))
        self.assertFalse(os.path.exists(old))
        self.assertTrue(os.path.exists(recent))
        self.assertTrue(os.path.exists(other))

    def test_without_the_tool_it_says_how_to_find_it_and_starts_nothing(self):
        no_tool = dict(self.env)
        del no_tool["ORMELCUT_TOOL"]
        no_tool["PATH"] = self.empty
        wrong = dict(self.env, ORMELCUT_TOOL=os.path.join(self.root, "missing"))
        for env, says in ((no_tool, "ormelcut-tool is not on PATH"), (wrong, "ORMELCUT_TOOL is set to")):
            with self.subTest(says=says):
                result = self.run_script([self.document], env=env)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertIn(says, result.stderr.decode())
        self.assertEqual(os.listdir(self.tmp), [])

    @unittest.skipUnless(FROM_MENU, "run on its own with --from-inkscape-menu")
    def test_inkscape_runs_it_from_the_menu_entry_installed_by_hand(self):
        # Installed as the README says: the two files in the user's extensions folder.
        home = os.path.join(self.root, "home")
        extensions = os.path.join(home, ".config", "inkscape", "extensions")
        os.makedirs(extensions)
        for name in ("ormelcut_send.inx", "ormelcut_send.py"):
            shutil.copy(os.path.join(EXTENSION, name), extensions)
        document = os.path.join(self.root, "sign.svg")
        shutil.copyfile(FIXTURE, document)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   PATH=os.environ.get("PATH", "/usr/bin:/bin"))
        # The menu entry's action, run by Inkscape on a virtual display.
        result = subprocess.run(["xvfb-run", "-a", "inkscape", "--batch-process",
                                 "--actions=org.ormelcut.send-to-ormel-cut.noprefs", document],
                                env=env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        args, _, drawing = self.recorded()
        self.assertEqual(args[0], "--svg")
        self.assertEqual(os.path.basename(args[1]), "sign.svg")
        self.assertIn(b'id="outline"', drawing)
        self.assertEqual(read_file(document), read_file(FIXTURE))

    def test_inx_names_the_menu_entry_and_the_script(self):
        ns = {"i": "http://www.inkscape.org/namespace/inkscape/extension"}
        root = ElementTree.parse(os.path.join(EXTENSION, "ormelcut_send.inx")).getroot()
        self.assertEqual(root.find("i:name", ns).text, "Send to Ormel Cut…")
        self.assertEqual(root.find("i:effect/i:effects-menu/i:submenu", ns).get("name"), "Export")
        command = root.find("i:script/i:command", ns)
        self.assertEqual(command.get("interpreter"), "python")
        self.assertEqual(command.text, "ormelcut_send.py")
        self.assertTrue(os.path.isfile(os.path.join(EXTENSION, command.text)))


if __name__ == "__main__":
    if FROM_MENU:
        sys.argv.remove("--from-inkscape-menu")
        if not (shutil.which("inkscape") and shutil.which("xvfb-run")):
            print("SKIPPED: Inkscape or xvfb-run is not installed (bash scripts/install-deps.sh inkscape)")
            sys.exit(77)
        sys.argv += ["-k", "test_inkscape_runs_it_from_the_menu_entry_installed_by_hand"]
    unittest.main()
