"""The batches of a unity build: CMake compiles a target's sources as generated files
(`<target>.dir/Unity/unity_<n>_<lang>.<ext>`) that include them in turn, and its compile commands
and the Ninja log name those files, not the sources. These helpers map a batch back to the
sources it compiles, for the tools that think in sources (clang-tidy, clangd, the build figures).
"""

import os
import re

BATCH = re.compile(r"/Unity/unity_\d+_(cxx|c)\.(cxx|c)$")
INCLUDE = re.compile(r'^#include "(?P<path>[^"]+)"$', re.M)


def is_batch(path):
    return BATCH.search(path) is not None


def batch_sources(path):
    """The sources a batch file includes, in order, as absolute paths."""
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def expand_commands(entries, root):
    """Compile commands with each batch's entry replaced by one entry per source it includes: the
    same command with the source in the batch's place, and the object a build without batches
    would write (named after the source's path under `root`)."""
    expanded = []
    for entry in entries:
        batch = os.path.join(entry["directory"], entry["file"])
        if not is_batch(batch):
            expanded.append(entry)
            continue
        object_dir = batch[: batch.index("/Unity/")]
        object_dir = os.path.relpath(object_dir, entry["directory"])
        for source in batch_sources(batch):
            output = os.path.join(object_dir, os.path.relpath(source, root) + ".o")
            command = re.sub(r"(?<=\s-o\s)\S+", lambda _: output, entry["command"], count=1)
            command = command.replace(batch, source)
            copy = dict(entry, file=source, command=command)
            if "output" in copy:
                copy["output"] = output
            expanded.append(copy)
    return expanded
