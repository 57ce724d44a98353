#!/usr/bin/env python3
"""Build figures from a Ninja build: where the compile time goes and what a header touch costs.

    scripts/build-figures.py [--log FILE] [--touch HEADER ...] [BUILD_DIR]

From the `.ninja_log` of a clean build (BUILD_DIR/.ninja_log, or --log): the total step time
(every command's duration added up, the CPU-time a build costs), the wall time, the average
time of a view source (a source under `src/components/`, whichever target compiles it), the
same for quenril's sources, the main view's `main_view*.cpp` objects
and the slowest objects. From BUILD_DIR's dependency graph (`ninja -t deps`, so BUILD_DIR must have been
built): how many objects a touch of each header rebuilds, with their step time in the log, and
how many objects reach `<boost/asio...>`.

In a unity build an object compiles a batch of sources: each of them is counted with the batch's
time shared equally among them (the batch files are read from BUILD_DIR, which must be the folder
the log comes from).

Step times measure a build on the machine and under the load it ran with; compare figures only
from clean builds made the same way (same cache state, same number of jobs).
"""

import argparse
import os
import statistics
import subprocess
import sys
from dataclasses import dataclass

import unity_batches

DEFAULT_TOUCHES = [
    "platform/ui/window.hpp",
    "platform/ui/app.hpp",
    "platform/json/record.hpp",
    "quenril/src/theme/theme.hpp",
    "src/data/trade_store.hpp",
]
VIEW_FOLDER = "src/components/"
QUENRIL_FOLDER = "quenril/src/"
MAIN_VIEW = "src/components/mainview/main_view"  # the main view's nine sources
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@dataclass
class Step:
    start_ms: int
    end_ms: int
    outputs: list

    @property
    def seconds(self):
        return (self.end_ms - self.start_ms) / 1000.0


def read_log(path):
    """The steps of the log: one per command (a command with several outputs counts once), the
    last run of each output kept. A log that several ninja runs appended to is split into runs
    (a run's entries are written as its steps end, so the end times only grow within one)."""
    entries = []
    with open(path) as f:
        header = f.readline()
        if not header.startswith("# ninja log v"):
            sys.exit(f"{path}: not a ninja log")
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, _mtime, output, command_hash = fields
            entries.append((int(start), int(end), output, command_hash))
    runs, last_end, run = [], -1, 0
    latest = {}
    for start, end, output, command_hash in entries:
        if end < last_end:
            run += 1
        last_end = end
        latest[output] = (run, start, end, command_hash)
    steps = {}
    for output, (run, start, end, command_hash) in latest.items():
        key = (run, start, end, command_hash)
        steps.setdefault(key, Step(start, end, []))
        steps[key].outputs.append(output)
    walls = {}
    for (run, start, end, _), _step in steps.items():
        lo, hi = walls.get(run, (start, end))
        walls[run] = (min(lo, start), max(hi, end))
    wall_s = sum(hi - lo for lo, hi in walls.values()) / 1000.0
    return list(steps.values()), wall_s, len(walls)


def source_of(obj):
    """`CMakeFiles/<target>.dir/<source>.o` -> `<source>`; None for anything but an object."""
    if not obj.endswith(".o") or ".dir/" not in obj:
        return None
    return obj.split(".dir/", 1)[1][: -len(".o")]


def sources_in(obj, build_dir):
    """The sources an object compiles: its own, or those of the batch it compiles (relative to
    the source tree where they are inside it)."""
    source = source_of(obj)
    if source is None:
        return []
    batch = os.path.join(build_dir, obj[: -len(".o")])
    if not unity_batches.is_batch(batch):
        return [source]
    if not os.path.exists(batch):
        sys.exit(f"{batch} is missing: give the build folder the log comes from")
    return [os.path.relpath(p, ROOT) if p.startswith(ROOT + os.sep) else p
            for p in unity_batches.batch_sources(batch)]


def read_deps(build_dir):
    """{object: set of dependencies, relative to the source tree where they are inside it}."""
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                         capture_output=True, text=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = set()
        elif current is not None:
            path = os.path.normpath(os.path.join(build_dir, line.strip()))
            if path.startswith(ROOT + os.sep):
                path = os.path.relpath(path, ROOT)
            deps[current].add(path)
    return deps


def fmt_s(seconds):
    return f"{seconds:,.0f} s ({seconds / 60:.1f} min)"


def spread(values, what="objects"):
    if not values:
        return "none"
    return (f"{len(values)} {what}, mean {statistics.mean(values):.1f} s, median "
            f"{statistics.median(values):.1f} s, range {min(values):.1f}-{max(values):.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--log", help="the .ninja_log to read (default: BUILD_DIR/.ninja_log)")
    parser.add_argument("--touch", nargs="*", default=DEFAULT_TOUCHES,
                        help="headers (relative to the source tree) whose touch is counted")
    parser.add_argument("--top", type=int, default=30, help="how many of the slowest objects to list")
    args = parser.parse_args()

    log = args.log or os.path.join(args.build_dir, ".ninja_log")
    steps, wall_s, runs = read_log(log)
    objects = {}
    for step in steps:
        for output in step.outputs:
            if source_of(output):
                objects[output] = step.seconds

    total = sum(step.seconds for step in steps)
    compile_total = sum(objects.values())
    print(f"log: {log}" + (f" ({runs} ninja runs)" if runs > 1 else ""))
    print(f"steps: {len(steps)}, of which {len(objects)} objects")
    print(f"total step time: {fmt_s(total)}; objects {fmt_s(compile_total)}, "
          f"links and the rest {fmt_s(total - compile_total)}")
    print(f"wall time: {fmt_s(wall_s)}")

    # (object, source, the source's share of the object's time)
    by_source = []
    batches = 0
    for obj, seconds in objects.items():
        sources = sources_in(obj, args.build_dir)
        batches += unity_batches.is_batch(obj[: -len(".o")])
        by_source += [(obj, src, seconds / len(sources)) for src in sources]
    if batches:
        print(f"unity batches: {batches} objects; {len(by_source)} sources compiled in all")
    views = [s for _, src, s in by_source if src.startswith(VIEW_FOLDER)]
    view_lib = [s for o, src, s in by_source if src.startswith(VIEW_FOLDER) and "/orvane_core.dir/" in "/" + o]
    quenril = [s for _, src, s in by_source if src.startswith(QUENRIL_FOLDER)]
    print(f"view sources (under {VIEW_FOLDER}, every target): {spread(views, 'sources')}")
    print(f"  of them compiled into the library: {spread(view_lib, 'sources')}")
    print(f"quenril sources (under {QUENRIL_FOLDER}): {spread(quenril, 'sources')}")

    main_views = sorted((src, s) for _, src, s in by_source if src.startswith(MAIN_VIEW))
    print(f"{MAIN_VIEW}*.cpp: {spread([s for _, s in main_views], 'sources')}")
    for src, s in main_views:
        print(f"  {s:6.1f} s  {src}")

    print(f"slowest {args.top} objects:")
    for obj, s in sorted(objects.items(), key=lambda item: -item[1])[: args.top]:
        target = obj.split("/")[1].removesuffix(".dir")
        sources = sources_in(obj, args.build_dir)
        more = f" and {len(sources) - 1} more" if len(sources) > 1 else ""
        print(f"  {s:6.1f} s  {sources[0] if sources else source_of(obj)}{more}  [{target}]")

    if not os.path.exists(os.path.join(args.build_dir, ".ninja_deps")):
        print(f"(no dependency graph in {args.build_dir}: build it for the touch figures)")
        return
    deps = read_deps(args.build_dir)
    print(f"dependency graph: {len(deps)} objects in {args.build_dir}")
    for header in args.touch:
        hit = [o for o, d in deps.items() if header in d]
        cost = sum(objects.get(o, 0.0) for o in hit)
        unknown = sum(1 for o in hit if o not in objects)
        note = f", {unknown} not in the log" if unknown else ""
        sources = sum(len(sources_in(o, args.build_dir)) for o in hit)
        counted = f" ({sources} sources)" if sources != len(hit) else ""
        print(f"  touch {header}: {len(hit)} objects{counted}, {cost:,.0f} s of step time{note}")
    asio = [o for o, d in deps.items() if any("/boost/asio" in p for p in d)]
    asio_views = [o for o in asio if (source_of(o) or "").startswith(VIEW_FOLDER)]
    print(f"  objects reaching <boost/asio...>: {len(asio)}, of which {len(asio_views)} "
          f"compiled from {VIEW_FOLDER}")


if __name__ == "__main__":
    main()
