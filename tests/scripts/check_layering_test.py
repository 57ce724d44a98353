#!/usr/bin/env python3
"""The layering check on a small tree of its own: each include below either breaks one rule or
none, and the exceptions file lets through what it names (and reports what it no longer needs)."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layering.py")

HEADERS = [
    "platform/ui/app.hpp",
    "quenril/src/theme/theme.hpp",
    "src/data/feed.hpp",
    "src/components/ui/panel.hpp",
    "src/startup.hpp",
    "tools/market-sim/market_sim.hpp",
    "tests/support/fixture.hpp",
]

# (file, include as written, what the check says: None, a text, or one text per line it prints)
CASES = [
    ("quenril/src/theme/theme.cpp", '"platform/ui/app.hpp"', None),
    ("platform/ui/app.cpp", '"quenril/src/theme/theme.hpp"', "platform includes quenril"),
    ("platform/ui/window.cpp", '"src/data/feed.hpp"', "platform includes src services"),
    ("quenril/src/theme/palette.cpp", '"tools/market-sim/market_sim.hpp"', "quenril includes tools"),
    ("src/data/feed.cpp", '"src/components/ui/panel.hpp"', "src services includes views and program"),
    ("src/data/store.cpp", '"src/startup.hpp"', "src services includes views and program"),
    ("src/components/ui/panel.cpp", '"src/startup.hpp"', None),
    ("src/startup.cpp", '"src/components/ui/panel.hpp"', None),
    ("src/components/ui/list.cpp", '"tests/support/fixture.hpp"', "views and program includes tools"),
    ("tests/src/data/feed_test.cpp", '"src/components/ui/panel.hpp"', None),
    ("tests/src/data/sim_test.cpp", '"tools/market-sim/market_sim.hpp"', None),
    ("tests/src/data/short_test.cpp", '"market-sim/market_sim.hpp"', 'second spelling of "tools/market-sim/market_sim.hpp"'),
    ("src/data/short.cpp", '"data/feed.hpp"', 'second spelling of "src/data/feed.hpp"'),
    ("platform/ui/short.cpp", '"ui/app.hpp"', 'second spelling of "platform/ui/app.hpp"'),
    ("quenril/src/theme/up_short.cpp", '"components/ui/panel.hpp"',
     ('second spelling of "src/components/ui/panel.hpp"', "quenril includes views and program")),
    ("src/components/ui/angled.cpp", "<platform/ui/app.hpp>", "spelt in angle brackets"),
    ("src/components/ui/beside.cpp", '"panel.hpp"', None),
    ("src/components/ui/generated.cpp", '"asset_table.hpp"', None),
    ("bench/frame.cpp", "<fmt/format.h>", None),
    ("tests/src/excused_test.cpp", '"market-sim/market_sim.hpp"', None),
    # Views and Boost.Asio, followed through the includes of the tree.
    ("src/data/stream_task.hpp", "<boost/asio/awaitable.hpp>", None),
    ("src/data/stream.hpp", '"src/data/stream_task.hpp"', None),
    ("src/components/ui/stream_view.hpp", '"src/data/stream.hpp"', None),
    ("src/components/ui/stream_view.cpp", '"stream_view.hpp"',
     "a view reaches <boost/asio/awaitable.hpp> through src/components/ui/stream_view.hpp -> src/data/stream.hpp"
     " -> src/data/stream_task.hpp"),
    ("src/components/ui/excused_view.cpp", '"src/data/stream_task.hpp"', None),
    ("src/data/stream.cpp", '"src/data/stream_task.hpp"', None),
]

EXCEPTIONS = """\
# a comment
[excused]
tests/src/excused_test.cpp -> market-sim/*
src/components/ui/excused_view.cpp -> boost/asio/*
[stale]
src/gone.cpp -> tools/*
"""


class CheckLayeringTest(unittest.TestCase):
    def run_check(self, root):
        with open(os.path.join(root, "exceptions.txt"), "w") as f:
            f.write(EXCEPTIONS)
        return subprocess.run([sys.executable, SCRIPT, "--exceptions", os.path.join(root, "exceptions.txt"), root],
                              capture_output=True, text=True)

    def make_tree(self, root, cases):
        for path in HEADERS + [c[0] for c in cases]:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "a") as f:
                f.write("#pragma once\n")
        for path, include, _ in cases:
            with open(os.path.join(root, path), "a") as f:
                f.write(f"#include {include}\n")

    def test_each_include_breaks_the_rule_it_should(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root, CASES)
            result = self.run_check(root)
            reported = [line for line in result.stdout.splitlines() if line.split(":", 1)[0] != "layering"]
            for path, include, expected in CASES:
                with self.subTest(path=path, include=include):
                    lines = [line for line in reported if line.startswith(path + ":")]
                    texts = () if expected is None else (expected,) if isinstance(expected, str) else expected
                    self.assertEqual(len(lines), len(texts), lines)
                    for line, text in zip(lines, texts):
                        self.assertIn(text, line)
            self.assertEqual(result.returncode, 1)
            self.assertTrue(any("no longer needed (stale): src/gone.cpp -> tools/*" in line for line in reported))

    def test_a_tree_within_the_rules_passes(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root, [c for c in CASES if c[2] is None])
            result = self.run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("0 includes break the rules, 2 let through", result.stdout)


if __name__ == "__main__":
    unittest.main()
