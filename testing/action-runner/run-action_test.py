#!/usr/bin/python3
"""Tests run-action.mjs on fixture/action.yml: inputs from "with" (an expression among them) or
their defaults, an undeclared input refused, env:, if: and run: evaluated, a step's outputs,
environment and PATH reaching the later steps, bash's -eo pipefail, the steps a failure skips and
those it runs, and an expression that does not parse.

usage: run-action_test.py TOOLS_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ""


def run(with_, env=None):
    """(exit status, result or None, standard error) of the runner on the fixture."""
    with tempfile.TemporaryDirectory() as tmp:
        job = {"with": with_, "github": {"repository": "team/app"},
               "runner": {"os": "Linux", "arch": "X64", "temp": tmp, "tool_cache": tmp},
               "env": env or {}, "workspace": tmp, "temp": tmp}
        job_file = os.path.join(tmp, "job.json")
        with open(job_file, "w") as f:
            json.dump(job, f)
        p = subprocess.run(["node", os.path.join(HERE, "run-action.mjs"), TOOLS,
                            os.path.join(HERE, "fixture"), job_file],
                           capture_output=True, text=True, timeout=60)
        return p.returncode, json.loads(p.stdout) if p.returncode == 0 else None, p.stderr


class RunActionTest(unittest.TestCase):
    def test_inputs_expressions_and_files_reach_the_later_steps(self):
        status, result, log = run({})
        self.assertEqual(status, 0, log)
        self.assertEqual(result["conclusion"], "success")
        self.assertEqual(result["outputs"], {"said": "hello team/app!", "lines": "one\ntwo",
                                             "later": "found set hello team/app! no"})
        steps = result["steps"]
        self.assertEqual(steps["pipe"]["outcome"], "skipped")
        self.assertEqual(steps["after-success"]["outputs"], {"ran": "yes"})
        self.assertEqual(steps["after-failure"]["outcome"], "skipped")

    def test_with_values_are_evaluated_where_the_action_is_used(self):
        status, result, log = run({"greeting": "${{ env.WHO }} & ${{ github.repository }}"},
                                  env={"WHO": "$(touch PWNED)"})
        self.assertEqual(status, 0, log)
        self.assertEqual(result["outputs"]["said"], "$(touch PWNED) & team/app!")

    def test_a_failing_pipeline_fails_its_step_and_skips_those_that_need_success(self):
        status, result, log = run({"fail": "yes"})
        self.assertEqual(status, 0, log)
        self.assertEqual(result["conclusion"], "failure")
        steps = result["steps"]
        self.assertEqual(steps["pipe"]["outcome"], "failure")
        self.assertEqual(steps["after-success"]["outcome"], "skipped")
        self.assertEqual(steps["after-failure"]["outputs"], {"ran": "yes"})

    def test_what_the_runner_refuses(self):
        cases = [
            ({"greting": "hi"}, "input 'greting' is not declared by the action"),
            ({"greeting": "${{ secrets.KEY }}"}, "does not parse"),
            ({"greeting": "${{ github.repository"}, "an expression is not closed"),
        ]
        for with_, message in cases:
            with self.subTest(with_=with_):
                status, _, log = run(with_)
                self.assertEqual(status, 2)
                self.assertIn(message, log)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: run-action_test.py TOOLS_DIR")
    TOOLS = sys.argv.pop()
    unittest.main(verbosity=2)
