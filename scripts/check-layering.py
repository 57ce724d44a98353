#!/usr/bin/env python3
"""Checks the includes of the tree against its layers and its one spelling of each header.

    scripts/check-layering.py [--exceptions FILE] [ROOT]

Layers, lowest first; a file may include its own layer and those below it:
  1. platform/
  2. quenril/
  3. src/'s services: src/data/, src/chart/, src/klinechart/ (every folder of src/ but the views)
  4. src/components/ (the views) and the program's own files directly under src/
  5. tools/, tests/, bench/, fuzz/ (they may include everything)
Spelling: a project header is named from the root of the tree ("platform/ui/app.hpp"), or by its
bare file name from a file in the same folder. Any other name that reaches it, through a
library's own folder or tools/ as a second include root ("ui/app.hpp", "market-sim/x.hpp"), or
in angle brackets, is a second spelling. A quoted name that is no file of the tree (a generated
header) is left alone.

The exceptions file lists, in named groups, the includes let through for now (`file -> include`,
both shell patterns); an exception that no longer matches anything is reported so that the list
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("root", nargs="?", default=default_root)
    parser.add_argument("--exceptions", default=os.path.join(default_root, "scripts", "layering-exceptions.txt"))
    args = parser.parse_args()

    groups = read_exceptions(args.exceptions)
    failures, files = 0, 0
    for path in sources(args.root):
        files += 1
        with open(os.path.join(args.root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                found = problems(args.root, path, match.group(1), match.group(2))
                if not found:
                    continue
                rule = next((r for g in groups for r in g["rules"]
                             if fnmatch.fnmatchcase(path, r["file"]) and fnmatch.fnmatchcase(match.group(2), r["include"])),
                            None)
                if rule is not None:
                    rule["used"] += 1
                    continue
                failures += 1
                for text in found:
                    print(f"{path}:{number}: {text}")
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
