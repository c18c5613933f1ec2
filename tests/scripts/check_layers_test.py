#!/usr/bin/env python3
"""The layering check on small trees of its own: a clean tree passes, a cycle between folders and an
include that a rule forbids each fail with their folders named."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")
RULES = "never app/core -> app/net\n"


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as source:
                source.write(text)
        with open(os.path.join(root, "layers.rules"), "w", encoding="utf-8") as rules:
            rules.write(RULES)
        done = subprocess.run([sys.executable, CHECK, root, os.path.join(root, "layers.rules")],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_reads_from_the_bottom_up_passes(self):
        status, out = run({"app/core/A.h": "", "app/net/B.h": '#include "core/A.h"\n',
                           "app/net/B.cpp": '#include "B.h"\n', "host/main.cpp": '#include "net/B.h"\n'})
        self.assertEqual(status, 0, out)

    def test_a_cycle_between_folders_fails(self):
        status, out = run({"app/net/a/A.h": '#include "net/b/B.h"\n', "app/net/b/B.h": '#include "net/a/A.h"\n'})
        self.assertEqual(status, 1)
        self.assertIn("cycle between folders: app/net/a, app/net/b", out)

    def test_an_include_a_rule_forbids_fails(self):
        status, out = run({"app/core/A.cpp": '#include "net/x/B.h"\n', "app/net/x/B.h": ""})
        self.assertEqual(status, 1)
        self.assertIn('rule "never app/core -> app/net" broken: app/core/A.cpp includes "net/x/B.h"', out)

    def test_includes_of_unknown_files_are_no_edges(self):
        status, out = run({"app/core/A.cpp": '#include "net/Missing.h"\n#include <QString>\n'})
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
