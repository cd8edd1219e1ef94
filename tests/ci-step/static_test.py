#!/usr/bin/python3
"""Static checks of the GitHub Action (action.yml) and the GitLab component
(templates/qel-gate/template.yml):

- action-validator holds action.yml to the published schema of actions;
- shellcheck passes every run: of the action, the component's script, and ci-step/'s scripts;
- no run: of the action and no script of the component holds an expression (${{ or
  $[[ inputs): every input reaches the scripts through env: or variables:;
- every flag of `qel-gate --help` is an input of ci-step/gate.sh's table, and every input of the
  table is an input of the action and of the component, mapped to its variable (the API key
  never an input of the component, whose --ci is gitlab); every input declared is used;
- every input of the component has a type of GitLab's catalog, string for each that becomes a
  variable (a variable's value is a string), its default and options of that type;
- the version each one installs by default is the project's;
- the component holds ci-step/'s files as they are (ci-step/embed --check).

usage: static_test.py   (QEL_SOURCE_DIR, QEL_BUILD_DIR, QEL_VERSION and QEL_CI_TOOLS set)
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import yaml

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testing"))
import ci_step  # noqa: E402

SOURCE = ci_step.SOURCE_DIR
ACTION = os.path.join(SOURCE, "action.yml")
TEMPLATE = os.path.join(SOURCE, "templates", "qel-gate", "template.yml")
EXPRESSION = re.compile(r"\$\{\{|\$\[\[\s*inputs")
# qel-gate's flags that are no input: the help, and --version, which the install checks.
NOT_INPUTS = {"help", "version"}


def load_action():
    with open(ACTION) as f:
        return yaml.safe_load(f)


def load_component():
    """(inputs, jobs) of the component: the inputs its first YAML document declares, and the jobs
    of its second."""
    with open(TEMPLATE) as f:
        header, jobs = yaml.safe_load_all(f)
    return header["spec"]["inputs"], jobs


def table():
    """gate.sh's inputs: [(name, kind, flag)]."""
    out = subprocess.run(["bash", os.path.join(SOURCE, "ci-step", "gate.sh"), "--list"],
                         check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        name, kind, *flag = line.split()
        rows.append((name, kind, flag[0] if flag else name))
    return rows


def variable(name):
    return "QEL_GATE_INPUT_" + name.upper().replace("-", "_")


def component_scripts(jobs):
    for job in jobs.values():
        for key in ("before_script", "script", "after_script"):
            if key in job:
                yield key, job[key]


class StaticTest(unittest.TestCase):
    def test_action_validator_accepts_the_action(self):
        p = subprocess.run([os.path.join(ci_step.TOOLS_DIR, "node_modules", ".bin",
                                         "action-validator"), ACTION],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def test_shellcheck_passes_every_script(self):
        scripts = {f"action.yml: step {step.get('name', i + 1)}": step["run"]
                   for i, step in enumerate(load_action()["runs"]["steps"]) if "run" in step}
        for key, lines in component_scripts(load_component()[1]):
            scripts[f"template.yml: {key}"] = "\n".join(lines)
        with tempfile.TemporaryDirectory() as tmp:
            for what, script in scripts.items():
                with self.subTest(what):
                    path = os.path.join(tmp, "script.sh")
                    with open(path, "w") as f:
                        f.write("#!/usr/bin/env bash\n" + script + "\n")
                    p = subprocess.run(["shellcheck", "-s", "bash", path],
                                       capture_output=True, text=True)
                    self.assertEqual(p.returncode, 0, p.stdout)
        step = os.path.join(SOURCE, "ci-step")
        p = subprocess.run(["shellcheck", "-x", *(os.path.join(step, f) for f in
                            ("install.sh", "gate.sh", "embed", "record-digests"))],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout)

    def test_no_script_holds_an_expression(self):
        for i, step in enumerate(load_action()["runs"]["steps"]):
            with self.subTest(step=step.get("name", i + 1)):
                self.assertNotRegex(step.get("run", ""), EXPRESSION)
        for key, lines in component_scripts(load_component()[1]):
            for line in lines:
                with self.subTest(key=key, line=line.splitlines()[0]):
                    self.assertNotRegex(line, EXPRESSION)

    def test_every_flag_is_an_input_of_the_action_and_of_the_component(self):
        help_text = subprocess.run([os.path.join(ci_step.BUILD_DIR, "bin", "qel-gate"), "--help"],
                                   check=True, capture_output=True, text=True).stdout
        flags = set(re.findall(r"^\s+(?:-\w, )?--([a-z][a-z-]*)", help_text, re.M)) - NOT_INPUTS
        rows = table()
        self.assertEqual(flags - {flag for _, _, flag in rows}, set(),
                         "flags of qel-gate that no input gives")

        action = load_action()
        gate_step = next(s for s in action["runs"]["steps"] if s.get("id") == "gate")
        self.assertEqual(gate_step["env"],
                         {variable(name): f"${{{{ inputs.{name} }}}}" for name, _, _ in rows})
        inputs, jobs = load_component()
        (job,) = jobs.values()
        want = {variable(name): {"value": f"$[[ inputs.{name} ]]", "expand": False}
                for name, _, _ in rows if name not in ("api-key", "ci")}
        want[variable("ci")] = "gitlab"
        got = {k: v for k, v in job["variables"].items() if k.startswith("QEL_GATE_INPUT_")}
        self.assertEqual(got, want)
        self.assertNotIn("api-key", inputs, "a key among the component's inputs")

        # Every input declared is used, and has a description.
        with open(ACTION) as f:
            action_text = f.read()
        for name, declared in action["inputs"].items():
            with self.subTest(action_input=name):
                self.assertIn(f"inputs.{name} ", action_text)
                self.assertTrue(declared.get("description"))
        with open(TEMPLATE) as f:
            component_text = f.read().split("\n---\n", 1)[1]
        for name, declared in inputs.items():
            with self.subTest(component_input=name):
                self.assertIn(f"$[[ inputs.{name} ]]", component_text)
                self.assertTrue(declared.get("description"))

    def test_the_component_types_its_inputs_as_its_variables_take_them(self):
        # GitLab keeps an input's type where it is interpolated whole, and a variable's value
        # must be a string (the schema of .gitlab-ci.yml): so every input that becomes a
        # variable is a string, yes/no ones too (with options), and so is each default.
        inputs, jobs = load_component()
        (job,) = jobs.values()
        as_variables = {re.fullmatch(r"\$\[\[ inputs\.([a-z-]+) \]\]", v["value"]).group(1)
                        for v in job["variables"].values() if isinstance(v, dict)}
        types = {"string": str, "number": (int, float), "boolean": bool, "array": list}
        for name, declared in inputs.items():
            with self.subTest(component_input=name):
                self.assertIn(declared.get("type"), types, "no type of GitLab's catalog")
                if name in as_variables:
                    self.assertEqual(declared["type"], "string")
                if "default" in declared:
                    self.assertIsInstance(declared["default"], types[declared["type"]])
                for option in declared.get("options", []):
                    self.assertIsInstance(option, types[declared["type"]])

    def test_the_default_version_is_the_projects(self):
        self.assertEqual(load_action()["inputs"]["version"]["default"], ci_step.VERSION)
        self.assertEqual(load_component()[0]["version"]["default"], ci_step.VERSION)

    def test_the_component_holds_the_step_files_as_they_are(self):
        p = subprocess.run([os.path.join(SOURCE, "ci-step", "embed"), "--check"],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)


if __name__ == "__main__":
    ci_step.need_settings("QEL_SOURCE_DIR", "QEL_BUILD_DIR", "QEL_VERSION", "QEL_CI_TOOLS")
    unittest.main(verbosity=2)
