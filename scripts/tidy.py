#!/usr/bin/env python3
"""Runs clang-tidy (the checks of .clang-tidy) over the files changed against a branch, or over
the whole tree.

    scripts/tidy.py [--build DIR] [--base REF | --all] [--jobs N] [--launcher CMD]

The sources come from DIR/compile_commands.json (a configured build folder). Changed files are
those that differ between the merge base of REF (default main) and the working tree, untracked
ones included; a changed header is checked through a source that includes it, and only the
diagnostics inside the changed files are shown. With --all every source of the tree is checked
(the sources of the project's own folders; generated and outside sources left out). --launcher runs each clang-tidy through a
command (a wrapper that shares the machine's compile slots, say). Diagnostics are printed once
each, however many sources include the header they are in. Exits 1 when a check that
.clang-tidy makes an error fires or a source does not parse; warnings alone exit 0.

The commands clang reads are written to DIR/tidy/compile_commands.json: one per source (a unity
build's batches expanded to the sources they include) and without g++'s precompiled header.
`--commands` writes that file alone and checks nothing: the build runs it, and editors (.clangd)
read the same file.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

import unity_batches

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIDY = "clang-tidy-16"
FOLDERS = ("platform", "quenril", "src", "tools", "tests", "bench", "fuzz")
SOURCES = (".cpp", ".c")
HEADERS = (".hpp", ".h", ".inc")
# The compile commands are g++'s: options clang does not know are not the code's fault, and g++
# has sized deallocation on from C++14 where clang 16 leaves it off.
EXTRA_ARGS = ["--extra-arg=-Wno-unknown-warning-option", "--extra-arg=-fsized-deallocation"]
# Headers of this tree only (the filter in .clang-tidy is for editors, which do not know the root).
HEADER_FILTER = "--header-filter=^" + re.sub(r"([.^$|()\[\]{}*+?\\])", r"\\\1", ROOT) + "/(" + "|".join(FOLDERS) + ")/"
DIAGNOSTIC = re.compile(r"^(?P<file>[^:\s][^:]*):(?P<line>\d+):(?P<col>\d+): (?P<kind>warning|error): .*$")
NOISE = re.compile(r"^(\d+ (warning|error)s? (and \d+ errors? )?generated\.|Error while processing .*)$")


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], check=True, capture_output=True, text=True).stdout


# The build's precompiled headers are g++'s, which clang cannot read: clang-tidy gets the compile
# commands without them (every source includes what it uses) from a folder of its own.
PRECOMPILED = re.compile(r"\s-Winvalid-pch|\s-include\s+\S*cmake_pch\.h(xx)?(?=\s)")


def commands_of(build):
    """The build's compile commands as clang takes them: one per source, no precompiled header."""
    path = os.path.join(build, "compile_commands.json")
    if not os.path.exists(path):
        sys.exit(f"{path} is missing: configure the build folder first")
    with open(path) as f:
        entries = unity_batches.expand_commands(json.load(f), ROOT)
    for entry in entries:  # CMake writes each as one command line
        entry["command"] = PRECOMPILED.sub("", entry["command"])
    return entries


def commands_for_clang(build):
    """A folder under the build whose compile_commands.json is `commands_of(build)`; the file is
    rewritten only when its text changes (an editor watching it reloads nothing otherwise)."""
    folder = os.path.join(build, "tidy")
    os.makedirs(folder, exist_ok=True)
    text = json.dumps(commands_of(build), indent=1)
    target = os.path.join(folder, "compile_commands.json")
    if os.path.exists(target):
        with open(target) as f:
            if f.read() == text:
                return folder
    temporary = target + ".tmp"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, target)
    return folder


def compile_sources(build):
    build_abs = os.path.realpath(build) + os.sep
    files = []
    for entry in commands_of(build):
        file = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(file, ROOT)
        if relative.split(os.sep, 1)[0] in FOLDERS and not file.startswith(build_abs) and file.endswith(SOURCES):
            files.append(relative)
    return sorted(set(files))


def changed_files(base):
    merge_base = git("merge-base", base, "HEAD").strip()
    names = git("diff", "--name-only", "--diff-filter=d", merge_base).split()
    names += git("ls-files", "--others", "--exclude-standard").split()
    return sorted({n for n in names if n.endswith(SOURCES + HEADERS) and os.path.isfile(os.path.join(ROOT, n))})


def source_for_header(header, sources):
    """A source that includes `header`: the one of the same name beside it, else the first that
    names it in an #include, else one that reaches it through the headers that include it."""
    stem = os.path.splitext(header)[0]
    for ext in SOURCES:
        if stem + ext in sources:
            return stem + ext
    files = sources + git("ls-files", *[f"*{ext}" for ext in HEADERS]).split()
    texts = {}
    seen, wanted = {header}, [header]
    while wanted:
        spelled = re.compile(r'^\s*#\s*include\s*"(' + "|".join(re.escape(h) for h in wanted) + ')"', re.M)
        wanted = []
        for file in files:
            if file in seen:
                continue
            if file not in texts:
                with open(os.path.join(ROOT, file), encoding="utf-8", errors="replace") as f:
                    texts[file] = f.read()
            if spelled.search(texts[file]):
                if file in sources:
                    return file
                seen.add(file)
                wanted.append(file)
    return None


def run_tidy(source, build, line_filter, launcher):
    command = launcher + [TIDY, "-p", build, "--quiet", HEADER_FILTER, *EXTRA_ARGS]
    if line_filter is not None:
        command.append("--line-filter=" + json.dumps([{"name": os.path.join(ROOT, f)} for f in line_filter]))
    command.append(os.path.join(ROOT, source))
    result = subprocess.run(command, capture_output=True, text=True, cwd=ROOT)
    return source, result.returncode, result.stdout + result.stderr


def blocks(output):
    """The output as diagnostics: each a first line and the lines (code, notes) that follow it."""
    current = []
    for line in output.splitlines():
        if NOISE.match(line):
            continue
        if DIAGNOSTIC.match(line) and current:
            yield current
            current = []
        if DIAGNOSTIC.match(line) or current:
            current.append(line)
    if current:
        yield current


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--base", default="main")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--launcher", default="", help="a command each clang-tidy runs under")
    parser.add_argument("--commands", action="store_true", help="write DIR/tidy/compile_commands.json alone")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if args.commands:
        commands_for_clang(build)
        return 0

    sources = compile_sources(build)
    if args.all:
        todo, line_filter = sources, None
    else:
        changed = changed_files(args.base)
        todo, line_filter = [], changed
        for file in changed:
            if file.endswith(SOURCES):
                if file in sources:
                    todo.append(file)
                else:
                    print(f"tidy: {file} is in no compile command, not checked")
            else:
                source = source_for_header(file, sources)
                if source is None:
                    print(f"tidy: no source includes {file}, not checked")
                elif source not in todo:
                    todo.append(source)
        if not todo:
            print(f"tidy: no C++ source changed against {args.base}")
            return 0

    seen, failed, errors, warnings = set(), [], 0, 0
    launcher = shlex.split(args.launcher)
    commands = commands_for_clang(build)
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        jobs = [pool.submit(run_tidy, s, commands, line_filter, launcher) for s in todo]
        for job in concurrent.futures.as_completed(jobs):
            source, code, output = job.result()
            if code != 0:
                failed.append(source)
            for block in blocks(output):
                match = DIAGNOSTIC.match(block[0])
                key = (os.path.realpath(match["file"]), match["line"], match["col"], block[0].split(": ", 2)[-1])
                if key in seen:
                    continue
                seen.add(key)
                errors += match["kind"] == "error"
                warnings += match["kind"] == "warning"
                print("\n".join(block), flush=True)
    print(f"tidy: {len(todo)} sources checked, {errors} errors, {warnings} warnings"
          + (f"; failed: {' '.join(sorted(failed))}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
