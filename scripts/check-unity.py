#!/usr/bin/env python3
"""Checks a unity build's batches for file-local functions of one name in two of their sources.

    scripts/check-unity.py BUILD_DIR

A batch compiles its sources as one translation unit, so what each defines in an anonymous
namespace or as `static` is visible to the sources after it. Two such definitions alike are a
redefinition the compiler reports; two of one name and different parameters are overloads it
does not, and a call in the second source may then reach the first source's function (a better
match for its arguments) without a word. This check reports every function name defined
file-locally in two sources of one batch; rename one to what it does. Exits 1 when it finds one,
0 otherwise (also for a build folder without batches). The batches are those of
BUILD_DIR/compile_commands.json.
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_batches  # noqa: E402

# A definition's first line at the left margin: a return type, then the name and its parenthesis.
FUNCTION = re.compile(
    r"^(?:template\s*<.*>\s*)?(?:(?:static|inline|constexpr|\[\[nodiscard\]\])\s+)*"
    r"(?!(?:return|using|typedef|namespace|struct|class|enum|union|if|for|while|switch|case|else|do|delete|new)\b)"
    r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*\(")
ANONYMOUS = re.compile(r"^namespace\s*\{")
CLOSE = re.compile(r"^\}\s*//\s*namespace\s*$")


def local_functions(path):
    """The names of the functions `path` defines in an anonymous namespace or as `static` (at the
    left margin, the layout of this tree)."""
    names, depth = set(), 0
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if ANONYMOUS.match(line):
                depth += 1
                continue
            if depth and CLOSE.match(line):
                depth -= 1
                continue
            if depth or line.startswith("static "):
                match = FUNCTION.match(line)
                if match and match.group(1) != "operator":
                    names.add(match.group(1))
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    build = sys.argv[1]
    # The batches of the build as configured now (a folder keeps the files of an earlier batch size).
    with open(os.path.join(build, "compile_commands.json")) as f:
        files = [os.path.join(e["directory"], e["file"]) for e in json.load(f)]
    found = 0
    for batch in sorted(f for f in files if unity_batches.is_batch(f)):
        owners = {}
        for source in unity_batches.batch_sources(batch):
            for name in sorted(local_functions(source)):
                owners.setdefault(name, []).append(source)
        for name, sources in sorted(owners.items()):
            if len(sources) > 1:
                found += 1
                batch_name = os.path.relpath(batch, os.path.join(build, "CMakeFiles"))
                print(f"{batch_name}: {name}() is file-local in " + " and ".join(sources))
    if found:
        print(f"check-unity: {found} file-local function names shared within a batch")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
