#!/usr/bin/env python3
"""Checks the includes of the tree against its layers and its one spelling of each header.

    scripts/check-layering.py [--exceptions FILE] [ROOT]

Layers, lowest first; a file may include its own layer and those below it:
  1. platform/
  2. quenril/
  3. src/'s services: src/data/, src/chart/, src/klinechart/ (every folder of src/ but the views)
  4. src/components/ (the views) and the program's own files directly under src/
  5. tools/, tests/, bench/, fuzz/ (they may include everything)
Views and Boost.Asio: no source under src/components/ may reach a <boost/asio/...> header through
its includes, followed from file to file (the runtime's handles, channels and the data layer's
declarations name coroutines through platform/runtime/fwd.hpp; the code that runs them
lives below the views). Reported with the chain of includes that reaches it.
Spelling: a project header is named from the root of the tree ("platform/ui/app.hpp"), or by its
bare file name from a file in the same folder. Any other name that reaches it, through a
library's own folder or tools/ as a second include root ("ui/app.hpp", "market-sim/x.hpp"), or
in angle brackets, is a second spelling. A quoted name that is no file of the tree (a generated
header) is left alone.

The exceptions file lists, in named groups, the includes let through for now (`file -> include`,
both shell patterns; for the Asio rule the include is the Asio header reached, say `boost/asio/*`); an exception that no longer matches anything is reported so that the list
only shrinks. Exits 1 when an include breaks a rule and no exception covers it.
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_FOLDERS = ["platform", "quenril", "src", "tools", "tests", "bench", "fuzz"]
EXTENSIONS = (".cpp", ".hpp", ".h", ".c", ".inc")
# Folders whose files are named from inside them when a library adds them as an include root.
SECOND_ROOTS = ["platform", "quenril/src", "src", "tools"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
NO_ASIO = "src/components/"
ASIO = "boost/asio/"
LAYER_NAMES = {1: "platform", 2: "quenril", 3: "src services", 4: "views and program", 5: "tools, tests, bench, fuzz"}


def layer(path):
    top = path.split("/", 1)[0]
    if top == "platform":
        return 1
    if top == "quenril":
        return 2
    if top == "src":
        if path.startswith("src/components/") or path.count("/") == 1:
            return 4
        return 3
    return 5


def read_exceptions(path):
    groups, current = [], None
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = {"name": line[1:-1], "rules": []}
                groups.append(current)
            elif "->" in line and current is not None:
                file_glob, include_glob = (part.strip() for part in line.split("->", 1))
                current["rules"].append({"file": file_glob, "include": include_glob, "used": 0, "line": number})
            else:
                sys.exit(f"{path}:{number}: expected `[group]` or `file -> include`")
    return groups


def sources(root):
    for folder in SOURCE_FOLDERS:
        for directory, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.relpath(os.path.join(directory, name), root)


def problems(root, path, spelling, name):
    """What is wrong with `#include <name>` / `"name"` in `path`: a list of texts."""
    here = os.path.dirname(path)
    found = []
    if spelling == '"' and "/" not in name and os.path.isfile(os.path.join(root, here, name)):
        target = os.path.join(here, name)  # a header beside the file
    elif name.split("/", 1)[0] in SOURCE_FOLDERS and os.path.isfile(os.path.join(root, name)):
        target = name
        if spelling == "<":
            found.append(f'spelt in angle brackets; write "{name}"')
    else:
        target = next((os.path.join(r, name) for r in SECOND_ROOTS if os.path.isfile(os.path.join(root, r, name))), None)
        if target is None:
            return []  # not a file of the tree: an outside library or a generated header
        found.append(f'second spelling of "{target}"')
    if layer(target) > layer(path):
        found.append(f"{LAYER_NAMES[layer(path)]} includes {LAYER_NAMES[layer(target)]} ({target})")
    return found


def resolve(root, path, spelling, name):
    """The file of the tree that `#include "name"` in `path` names, however it is spelt; None for
    an outside or generated header."""
    if spelling != '"':
        return None
    for candidate in [os.path.join(os.path.dirname(path), name), name] + [os.path.join(r, name) for r in SECOND_ROOTS]:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


class IncludeGraph:
    def __init__(self, root):
        self.root, self.files = root, {}

    def includes(self, path):
        """(files of the tree, outside headers) that `path` includes."""
        if path not in self.files:
            inside, outside = [], []
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                for line in f:
                    match = INCLUDE.match(line)
                    if match:
                        target = resolve(self.root, path, match.group(1), match.group(2))
                        (inside.append(target) if target else outside.append(match.group(2)))
            self.files[path] = (inside, outside)
        return self.files[path]

    def reach(self, path, prefix):
        """The shortest include chain from `path` to an outside header starting with `prefix`, as
        (chain of files, header), or None."""
        parent, queue = {path: None}, [path]
        for current in queue:
            inside, outside = self.includes(current)
            header = next((h for h in outside if h.startswith(prefix)), None)
            if header is not None:
                chain = [current]
                while parent[chain[-1]] is not None:
                    chain.append(parent[chain[-1]])
                return list(reversed(chain)), header
            for target in inside:
                if target not in parent:
                    parent[target] = current
                    queue.append(target)
        return None


def let_through(groups, path, include):
    rule = next((r for g in groups for r in g["rules"]
                 if fnmatch.fnmatchcase(path, r["file"]) and fnmatch.fnmatchcase(include, r["include"])), None)
    if rule is not None:
        rule["used"] += 1
    return rule is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("root", nargs="?", default=default_root)
    parser.add_argument("--exceptions", default=os.path.join(default_root, "scripts", "layering-exceptions.txt"))
    args = parser.parse_args()

    groups = read_exceptions(args.exceptions)
    graph = IncludeGraph(args.root)
    failures, files = 0, 0
    for path in sources(args.root):
        files += 1
        with open(os.path.join(args.root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                found = problems(args.root, path, match.group(1), match.group(2))
                if not found or let_through(groups, path, match.group(2)):
                    continue
                failures += 1
                for text in found:
                    print(f"{path}:{number}: {text}")
        if path.startswith(NO_ASIO) and path.endswith((".cpp", ".c")):
            reached = graph.reach(path, ASIO)
            if reached is not None and not let_through(groups, path, reached[1]):
                failures += 1
                print(f"{path}: a view reaches <{reached[1]}> through {' -> '.join(reached[0][1:] or reached[0])}")
    for group in groups:
        for rule in group["rules"]:
            if not rule["used"]:
                print(f"{args.exceptions}:{rule['line']}: no longer needed ({group['name']}): "
                      f"{rule['file']} -> {rule['include']}")
    excused = sum(r["used"] for g in groups for r in g["rules"])
    print(f"layering: {files} files, {failures} includes break the rules, {excused} let through by "
          f"{os.path.basename(args.exceptions)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
