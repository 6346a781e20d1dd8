"""Reads the service's standard error back as log records.

A record is (level, target, message); continuation lines (indented by four
blanks) are joined back with newlines, so a message that ended with a line
break ends with "\n" again.
"""
import os
import re
import sys
from pathlib import Path

LINE = re.compile(r"^\[\S+ (ERROR|WARN |INFO |DEBUG|TRACE) (\S+)\] (.*)$")


def records(text: str):
    found = []
    for line in text.split("\n"):
        match = LINE.match(line)
        if match:
            found.append([match.group(1).strip(), match.group(2), match.group(3)])
        elif line.startswith("    ") and found:
            found[-1][2] += "\n" + line[4:]
    return [tuple(record) for record in found]


def messages(text: str, target: str):
    """(level, message) of every record of one target, in order."""
    return [(level, message) for level, where, message in records(text) if where == target]


def isolate_path(tools) -> str:
    """A PATH holding only the fake tools (and the interpreter they run on),
    so that a tool removed from them is missing altogether."""
    python = Path(tools.directory) / "python3"
    if not python.exists():
        os.symlink(sys.executable, python)
    return str(tools.directory)
