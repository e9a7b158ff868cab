#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Inkscape effect "Send to Ormel Cut": hands the open drawing to Ormel Cut.

Inkscape runs an effect with its options and, last, the path of a temporary
copy of the document (without a path the document comes on standard input).
That copy is saved again in a private temporary folder under the document's
own name, and `ormelcut-tool --svg FILE` is started on it, detached: it opens
the cut tool's window, or hands the drawing to the window already open.
Nothing is written to standard output, so Inkscape leaves the document as it
was.

The tool is the program named by the ORMELCUT_TOOL environment variable, or
else ormelcut-tool found on PATH. Only the standard library is used.
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

TOOL_VARIABLE = "ORMELCUT_TOOL"
TOOL_NAME = "ormelcut-tool"
FOLDER_PREFIX = "ormelcut-inkscape-"
# The tool reads the drawing as it starts, or the open window as it takes the
# hand-over; a day later nobody needs the copy any more.
KEEP_SECONDS = 24 * 60 * 60
DOCNAME = "{http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd}docname"


class SendError(Exception):
    pass


def find_tool(environ):
    named = environ.get(TOOL_VARIABLE, "")
    if named:
        if os.path.isfile(named) and os.access(named, os.X_OK):
            return named
        raise SendError("%s is set to %r, which is not a program that can be run." % (TOOL_VARIABLE, named))
    found = shutil.which(TOOL_NAME, path=environ.get("PATH", os.defpath))
    if not found:
        raise SendError(
            "Ormel Cut was not found: %s is not on PATH. Install Ormel Cut, or set %s to the full path of %s."
            % (TOOL_NAME, TOOL_VARIABLE, TOOL_NAME))
    return found


def document_argument(argv):
    """The document path Inkscape passes last; None when it comes on stdin."""
    for arg in reversed(argv):
        if not arg.startswith("--"):
            return arg
    return None


def document_name(path):
    """The name the drawing program saved the document under, made safe for a
    file name; "drawing.svg" when it has none."""
    name = ""
    try:
        # Only the root element is read, however large the drawing.
        for _, element in ElementTree.iterparse(path, events=("start",)):
            name = element.get(DOCNAME, "")
            break
    except (ElementTree.ParseError, OSError):
        pass
    name = os.path.basename(name.replace("\\", "/"))
    name = re.sub(r"[\x00-\x1f<>:\"/\\|?*]", "_", name).strip(" .")
    if not name:
        name = "drawing.svg"
    if not name.lower().endswith(".svg"):
        name += ".svg"
    return name


def remove_old_copies(now):
    """Copies of earlier sends: folders of ours, older than KEEP_SECONDS."""
    root = tempfile.gettempdir()
    try:
        entries = os.listdir(root)
    except OSError:
        return
    for entry in entries:
        if not entry.startswith(FOLDER_PREFIX):
            continue
        path = os.path.join(root, entry)
        try:
            info = os.lstat(path)
        except OSError:
            continue
        mine = not hasattr(os, "getuid") or info.st_uid == os.getuid()
        if stat.S_ISDIR(info.st_mode) and mine and now - info.st_mtime > KEEP_SECONDS:
            shutil.rmtree(path, ignore_errors=True)


def save_copy(source, stdin):
    """The drawing in a new private folder (mkdtemp: only this user may enter)."""
    folder = tempfile.mkdtemp(prefix=FOLDER_PREFIX)
    if source is None:
        target = os.path.join(folder, "drawing.svg")
        with open(target, "wb") as out:
            shutil.copyfileobj(stdin, out)
        name = document_name(target)
        if name != "drawing.svg":
            os.rename(target, os.path.join(folder, name))
        return os.path.join(folder, name)
    target = os.path.join(folder, document_name(source))
    shutil.copyfile(source, target)
    return target


def start_detached(tool, drawing):
    options = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   cwd=os.path.dirname(drawing), close_fds=True)
    if os.name == "nt":
        # DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP
        options["creationflags"] = 0x00000008 | 0x00000200
    else:
        options["start_new_session"] = True
    subprocess.Popen([tool, "--svg", drawing], **options)


def main(argv, environ, stdin):
    try:
        tool = find_tool(environ)
        remove_old_copies(time.time())
        source = document_argument(argv[1:])
        if source is not None and not os.path.isfile(source):
            raise SendError("The drawing %r handed over by Inkscape cannot be read." % source)
        drawing = save_copy(source, stdin)
        start_detached(tool, drawing)
    except (SendError, OSError) as error:
        # Inkscape shows what an extension writes to stderr.
        sys.stderr.write("Send to Ormel Cut: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv, os.environ, sys.stdin.buffer))
