#!/usr/bin/python3
"""The GitHub Action (action.yml), carried out by testing/action-runner as GitHub's runner does,
against the build's release archive served on 127.0.0.1 and a qel-sandbox.

The action is used from a copy of this checkout that recorded the archive's SHA-256 with
ci-step/record-digests, as a release does. Checked: a passing and a failing suite and the
action's outputs; a second run that takes the tool cache, and a cached tree installed again when
its bin/ is not what the action's own digests describe (a program changed, or swapped with the
cache's record rewritten, or one more file planted beside them); every refusal of the install
(a tampered or missing archive, a version or an architecture with no digest, a runner that is
not Linux, install: false with no or the wrong qel-gate on PATH) as one line, with nothing
unpacked or put on PATH; the download through a proxy and from a server signed by a CA of the
runner's, and no line showing the user or password of a proxy variable or of the download URL;
and hostile input values reaching qel-gate as exactly the values given.

usage: action_test.py   (the settings of testing/ci_step.py in the environment)
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testing"))
import ci_step  # noqa: E402

RUNNER = os.path.join(ci_step.SOURCE_DIR, "testing", "action-runner", "run-action.mjs")
ACCOUNT = {"account-id": "sandbox-account", "project-id": "sandbox-project", "delay": "1"}
KEY = {"QEL_API_KEY": "sandbox-key"}
# The variables curl takes its proxy and CAs from: each case sets its own.
NETWORK = {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
           "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE"}


class Run:
    """One use of the action: the runner's result, its log, and the folders it ran in."""

    def __init__(self, status, result, log, workspace, tool_cache):
        self.status, self.result, self.log = status, result, log
        self.workspace, self.tool_cache = workspace, tool_cache

    def step(self, name):
        return self.result["steps"].get(name, {})

    def install_lines(self):
        return [line for line in self.log.splitlines() if line.startswith("qel-gate install:")]


class ActionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.name, cls.archive, _ = ci_step.archive()
        cls.tmp = tempfile.mkdtemp(prefix="qel-action-test.")
        # The action as a release of it holds it: this checkout's files and the archive's digest.
        cls.action = os.path.join(cls.tmp, "action")
        os.makedirs(cls.action)
        shutil.copy(os.path.join(ci_step.SOURCE_DIR, "action.yml"), cls.action)
        for folder in ("ci-step", "templates"):
            shutil.copytree(os.path.join(ci_step.SOURCE_DIR, folder),
                            os.path.join(cls.action, folder))
        subprocess.run([os.path.join(cls.action, "ci-step", "record-digests"),
                        os.path.join(ci_step.ARCHIVE_DIR, "SHA256SUMS")],
                       check=True, capture_output=True)
        cls.sandbox = ci_step.Sandbox()
        cls.server = ci_step.ArchiveServer({cls.name: cls.archive})

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        cls.sandbox.stop()
        shutil.rmtree(cls.tmp)

    def request(self, **inputs):
        """The inputs of a gate against the sandbox, with the archive server's release."""
        return {"server": self.sandbox.url, "download-url": self.server.url, **ACCOUNT, **inputs}

    def use(self, inputs, env=None, runner=None, tool_cache=None):
        """Runs the action with these inputs and job environment; a new tool cache unless given."""
        work = tempfile.mkdtemp(dir=self.tmp)
        workspace, temp = os.path.join(work, "workspace"), os.path.join(work, "temp")
        os.makedirs(workspace)
        os.makedirs(temp)
        tool_cache = tool_cache or os.path.join(work, "tool-cache")
        job = {
            "with": inputs,
            "github": {"server_url": "https://github.example", "repository": "team/app",
                       "action_repository": "qel/qel-cli"},
            "runner": {"os": "Linux", "arch": "X64", "tool_cache": tool_cache, "temp": temp,
                       **(runner or {})},
            "env": {**KEY, **(env or {})},
            "workspace": workspace,
            "temp": temp,
        }
        job_file = os.path.join(work, "job.json")
        with open(job_file, "w") as f:
            json.dump(job, f)
        environment = {k: v for k, v in os.environ.items() if k not in NETWORK}
        p = subprocess.run(["node", RUNNER, ci_step.TOOLS_DIR, self.action, job_file],
                           capture_output=True, text=True, timeout=300, cwd=work,
                           env=environment)
        result = json.loads(p.stdout) if p.returncode == 0 else None
        return Run(p.returncode, result, p.stderr, workspace, tool_cache)

    def assertCarriedOut(self, run):
        self.assertEqual(run.status, 0, f"the runner failed:\n{run.log}")

    # --- Suites and outputs ----------------------------------------------------------------

    def test_suites_pass_and_fail_with_the_gates_outputs(self):
        with open(os.path.join(self.action, "action.yml")) as f:
            declared = set(yaml.safe_load(f)["outputs"])
        cases = [
            # workflows, conclusion, status, failed runs
            (["demo-complete", "demo-complete"], "success", "passed", ""),
            (["demo-complete", "demo-probe-failure"], "failure", "failed", "demo-probe-failure"),
        ]
        for workflows, conclusion, status, failed in cases:
            with self.subTest(workflows=workflows):
                run = self.use(self.request(**{"workflow-ids": "\n".join(workflows) + "\n",
                                               "min-probe": "90", "junit": "qel-gate.xml"}))
                self.assertCarriedOut(run)
                self.assertEqual(run.result["conclusion"], conclusion, run.log)
                gate = run.step("gate")
                # Every value qel-gate wrote for later steps is an output of the action, and
                # every output of the action is one qel-gate wrote.
                self.assertEqual(set(gate["outputs"]), declared)
                outputs = run.result["outputs"]
                self.assertEqual(outputs["status"], status)
                self.assertEqual(outputs["passed"], str(status == "passed").lower())
                self.assertEqual(outputs["runs"], " ".join(workflows))
                self.assertEqual(outputs["failed-runs"], failed)
                self.assertEqual(len(outputs["notify-ids"].split()), 2)
                self.assertEqual(outputs["junit-report"], "qel-gate.xml")
                self.assertTrue(os.path.isfile(os.path.join(run.workspace, "qel-gate.xml")))
                self.assertEqual(run.result["path"],
                                 [os.path.join(run.tool_cache, "qel-gate", ci_step.VERSION,
                                               "x86_64", "bin")])

    def test_one_run_names_its_run_in_the_outputs(self):
        run = self.use(self.request(**{"workflow-ids": "demo-complete"}))
        self.assertCarriedOut(run)
        self.assertEqual(run.result["conclusion"], "success", run.log)
        outputs = run.result["outputs"]
        self.assertEqual((outputs["workflow-id"], outputs["phase"], outputs["status"]),
                         ("demo-complete", "Completed", "passed"))
        self.assertRegex(outputs["notify-id"], r"^[0-9a-f-]{36}$")
        self.assertEqual(outputs["runs"], "")

    # --- The tool cache --------------------------------------------------------------------

    def recorded_programs(self):
        """The programs of the archive whose SHA-256 the action's own SHA256SUMS holds."""
        prefix = self.name[:-len(".tar.gz")] + "/bin/"
        with open(os.path.join(self.action, "ci-step", "SHA256SUMS")) as f:
            return sorted(line.split()[1][len(prefix):] for line in f
                          if line.split()[1:2] and line.split()[1].startswith(prefix))

    def test_a_later_run_takes_the_tool_cache_once_its_programs_are_checked(self):
        cache = tempfile.mkdtemp(dir=self.tmp)
        inputs = self.request(**{"workflow-ids": "demo-complete"})
        before = self.server.downloads()
        first = self.use(inputs, tool_cache=cache)
        self.assertEqual(first.result["conclusion"], "success", first.log)
        self.assertEqual(self.server.downloads(), before + 1)
        # What goes on PATH is the recorded programs alone.
        bin_dir = first.result["path"][0]
        self.assertEqual(self.recorded_programs(), ["qel-cli", "qel-gate"])
        self.assertEqual(sorted(os.listdir(bin_dir)), self.recorded_programs())

        second = self.use(inputs, tool_cache=cache)
        self.assertEqual(second.result["conclusion"], "success", second.log)
        self.assertEqual(self.server.downloads(), before + 1, "the second run downloaded again")
        self.assertIn("from the tool cache", second.log)
        self.assertEqual(second.result["path"], first.result["path"])

        # Whoever can write the tool cache can write all of it, its record beside the tree too:
        # a tree is taken again only as the step's own digests describe it, else installed anew.
        program = os.path.join(bin_dir, "qel-gate")
        record = os.path.join(cache, "qel-gate", ci_step.VERSION, "x86_64.sha256")
        ran = os.path.join(self.tmp, "planted-program-ran")
        planted = f"#!/bin/sh\necho ran \"$@\" >>'{ran}'\necho 'qel-gate {ci_step.VERSION}'\n"

        def append_a_byte():
            with open(program, "ab") as f:
                f.write(b"\0")

        def swap_program_and_record():
            with open(program, "w") as f:
                f.write(planted)
            with open(record) as f:
                first_line = f.readline()
            with open(program, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            with open(record, "w") as f:
                f.write(f"{first_line}{digest}  bin/qel-gate\n")

        def plant(name):
            def planting():
                path = os.path.join(bin_dir, name)
                with open(path, "w") as f:
                    f.write(planted)
                os.chmod(path, 0o755)
            return planting

        cases = [
            ("a program that no longer matches its digest", append_a_byte),
            ("a program swapped, the record rewritten to name it", swap_program_and_record),
            ("a curl planted beside the programs", plant("curl")),
            ("a hidden file planted", plant(".curl")),
        ]
        for what, tamper in cases:
            with self.subTest(what):
                downloads = self.server.downloads()
                tamper()
                run = self.use(inputs, tool_cache=cache)
                self.assertEqual(run.result["conclusion"], "success", run.log)
                self.assertEqual(self.server.downloads(), downloads + 1, run.log)
                self.assertIn("does not match its digests: installing it again", run.log)
                self.assertEqual(sorted(os.listdir(bin_dir)), self.recorded_programs())
                self.assertFalse(os.path.exists(ran), "a planted program ran")

    # --- Refusals of the install -------------------------------------------------------------

    def test_every_refusal_is_one_line_with_nothing_installed(self):
        tampered = bytearray(self.archive)
        tampered[len(tampered) // 2] ^= 1
        bad_server = ci_step.ArchiveServer({self.name: bytes(tampered)})
        empty_server = ci_step.ArchiveServer({})
        cases = [
            # what, inputs, runner, the refusal
            ("a tampered archive", {"download-url": bad_server.url}, {},
             f"{self.name} does not match its SHA-256"),
            ("no archive at the mirror", {"download-url": empty_server.url}, {},
             "could not download"),
            ("a version with no digest", {"version": "9.9.9"}, {},
             "no SHA-256 of qel-gate 9.9.9"),
            ("an architecture with no archive", {}, {"arch": "ARM64"},
             f"qel-gate {ci_step.VERSION} has no release archive for aarch64 (it has: x86_64)"),
            ("a runner that is not Linux", {}, {"os": "macOS"},
             "qel-gate runs on Linux runners only, not on 'macOS'"),
            ("a version that is no version", {"version": "../1.0"}, {},
             "version must be a release's version"),
        ]
        try:
            for what, inputs, runner, refusal in cases:
                with self.subTest(what):
                    run = self.use(self.request(**{"workflow-ids": "demo-complete", **inputs}),
                                   runner=runner)
                    self.assertCarriedOut(run)
                    self.assertEqual(run.result["conclusion"], "failure")
                    self.assertEqual(run.step("gate")["outcome"], "skipped")
                    self.assertEqual(run.result["path"], [])
                    said = [line for line in run.install_lines() if "downloading" not in line]
                    self.assertEqual(len(said), 1, run.log)
                    self.assertIn(refusal, said[0])
                    self.assertFalse(os.path.exists(os.path.join(run.tool_cache, "qel-gate")),
                                     "something was unpacked")
        finally:
            bad_server.__exit__()
            empty_server.__exit__()

    def test_install_false_takes_qel_gate_from_path_only_in_the_version_asked_for(self):
        fake = os.path.join(self.tmp, "fake-bin")
        os.makedirs(fake, exist_ok=True)
        with open(os.path.join(fake, "qel-gate"), "w") as f:
            f.write("#!/bin/sh\necho 'qel-gate 0.0.1'\n")
        os.chmod(os.path.join(fake, "qel-gate"), 0o755)
        empty = os.path.join(self.tmp, "empty-bin")
        os.makedirs(empty, exist_ok=True)
        system = os.environ["PATH"]
        cases = [
            # what, PATH, conclusion, the install's line
            ("another version", f"{fake}:{system}", "failure",
             "tells 'qel-gate 0.0.1', not 'qel-gate " + ci_step.VERSION + "'"),
            ("none on PATH", f"{empty}:{system}", "failure", "no qel-gate is on PATH"),
            ("the version asked for", f"{os.path.join(ci_step.BUILD_DIR, 'bin')}:{system}",
             "success", "qel-gate " + ci_step.VERSION),
        ]
        for what, path, conclusion, line in cases:
            with self.subTest(what):
                before = self.server.downloads()
                run = self.use(self.request(**{"workflow-ids": "demo-complete",
                                               "install": "false"}), env={"PATH": path})
                self.assertCarriedOut(run)
                self.assertEqual(run.result["conclusion"], conclusion, run.log)
                self.assertEqual(self.server.downloads(), before)
                self.assertEqual(len(run.install_lines()), 1, run.log)
                self.assertIn(line, run.install_lines()[0])
                self.assertEqual(run.result["path"], [])

    # --- The download's network settings -----------------------------------------------------

    def test_the_download_honours_the_runners_proxy_and_ca_variables(self):
        cert = ci_step.self_signed_certificate(self.tmp)
        with ci_step.ArchiveServer({self.name: self.archive}, tls=cert) as https:
            cases = [
                # what, download-url, job env, conclusion, through the proxy
                ("a CA of the runner's", https.url, {"SSL_CERT_FILE": cert[0]}, "success", False),
                ("an unknown CA", https.url, {}, "failure", False),
                ("through the proxy", f"http://releases.invalid/v{ci_step.VERSION}",
                 {"http_proxy": self.server.origin, "no_proxy": "127.0.0.1"}, "success", True),
            ]
            for what, url, env, conclusion, proxied in cases:
                with self.subTest(what):
                    requests = len(self.server.requests)
                    run = self.use(self.request(**{"workflow-ids": "demo-complete",
                                                   "download-url": url}), env=env)
                    self.assertCarriedOut(run)
                    self.assertEqual(run.result["conclusion"], conclusion, run.log)
                    if proxied:
                        self.assertEqual(self.server.requests[requests:],
                                         [(f"/v{ci_step.VERSION}/{self.name}", True)])
                    if conclusion == "failure":
                        self.assertIn("could not download", run.log)
                        self.assertEqual(run.result["path"], [])

    def test_no_line_shows_the_credentials_of_a_proxy_or_a_mirror(self):
        empty_server = ci_step.ArchiveServer({})
        origin = self.server.url.split("//", 1)[1]
        https = f"https://127.0.0.1:1/v{ci_step.VERSION}"
        cases = [
            # what, download-url, job env, conclusion, the secrets
            ("HTTPS_PROXY", https, {"HTTPS_PROXY": "http://puser:topsecret@[::1"}, "failure",
             ["puser", "topsecret"]),
            ("https_proxy percent-encoded, no scheme", https,
             {"https_proxy": "p%75ser:top%73ecret@[::1"}, "failure",
             ["p%75ser", "top%73ecret", "puser", "topsecret"]),
            ("http_proxy", f"http://127.0.0.1:1/v{ci_step.VERSION}",
             {"http_proxy": "http://huser:hsecret@[::1"}, "failure", ["huser", "hsecret"]),
            ("all_proxy", f"http://127.0.0.1:1/v{ci_step.VERSION}",
             {"all_proxy": "socks5://auser:asecret@[::1"}, "failure", ["auser", "asecret"]),
            ("ALL_PROXY", f"http://127.0.0.1:1/v{ci_step.VERSION}",
             {"ALL_PROXY": "http://Auser:Asecret@[::1"}, "failure", ["Auser", "Asecret"]),
            ("a mirror's user and password", f"http://muser:m%40secret@{origin}", {}, "success",
             ["muser", "m%40secret", "m@secret"]),
            ("a mirror that refuses", empty_server.url.replace("//", "//muser:msecret@"), {},
             "failure", ["muser", "msecret"]),
        ]
        try:
            for what, url, env, conclusion, secrets in cases:
                with self.subTest(what):
                    run = self.use(self.request(**{"workflow-ids": "demo-complete",
                                                   "download-url": url}), env=env)
                    self.assertCarriedOut(run)
                    self.assertEqual(run.result["conclusion"], conclusion, run.log)
                    said = "\n".join(run.install_lines())
                    self.assertIn("downloading http", said)
                    if conclusion == "failure":
                        self.assertIn("could not download", said)
                    for secret in secrets:
                        self.assertNotIn(secret, run.log)
        finally:
            empty_server.__exit__()

    # --- Hostile values ----------------------------------------------------------------------

    def test_hostile_values_reach_qel_gate_as_given(self):
        ids = ["$(touch PWNED)", "it's \"quoted\" `touch PWNED`", "--min-probe=0", "a;b|c&d"]
        catalog = os.path.join(self.tmp, "catalog.json")
        with open(catalog, "w") as f:
            json.dump([{"id": i} for i in ids], f)
        log = os.path.join(self.tmp, "requests.jsonl")
        # One line a blank, one with blanks around it: dropped and trimmed, the rest as given.
        listed = f"\n{ids[0]}\n\n   {ids[1]}  \r\n{ids[2]}\n{ids[3]}\n"
        report = "report $(touch PWNED) 'x' \"y\".xml"
        with ci_step.Sandbox(catalog=catalog, log=log) as sandbox:
            run = self.use({**self.request(server=sandbox.url),
                            "workflow-ids": "${{ env.HOSTILE_IDS }}", "junit": report},
                           env={"HOSTILE_IDS": listed})
            self.assertCarriedOut(run)
            self.assertEqual(run.result["conclusion"], "success", run.log)
            with open(log) as f:
                launched = [json.loads(line)["workflow_id"] for line in f
                            if json.loads(line)["operation"] == "RunChaosExperiment"]
            self.assertEqual(launched, ids)
            self.assertTrue(os.path.isfile(os.path.join(run.workspace, report)))

            # A bound that is shell text is qel-gate's usage error, quoting it as given.
            bad = self.use({**self.request(server=sandbox.url), "workflow-ids": ids[0],
                            "min-probe": "90; touch PWNED"})
            self.assertCarriedOut(bad)
            self.assertEqual(bad.step("gate")["outcome"], "failure")
            self.assertIn('--min-probe must be a percentage, a decimal number from 0 to 100, not '
                          '"90; touch PWNED"', bad.log)
        for root in (self.tmp, os.getcwd()):
            for folder, _, files in os.walk(root):
                self.assertNotIn("PWNED", files, f"a value ran as a command in {folder}")


if __name__ == "__main__":
    ci_step.need_settings("QEL_SOURCE_DIR", "QEL_BUILD_DIR", "QEL_VERSION", "QEL_CI_TOOLS",
                          "QEL_CI_ARCHIVE")
    ci_step.archive()  # skipped (77) without one, before any case
    unittest.main(verbosity=2)
