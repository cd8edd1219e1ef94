#!/usr/bin/python3
"""The GitLab CI/CD component (templates/qel-gate/template.yml), run for real by gitlab-ci-local
with the shell executor, against the build's release archive served on 127.0.0.1 and a
qel-sandbox.

A scratch git repository holds a copy of this checkout, with the archive's SHA-256 recorded by
ci-step/record-digests as a release does, and a test pipeline that includes the component twice
from that very commit ($CI_SERVER_FQDN/$CI_PROJECT_PATH/qel-gate@$CI_COMMIT_SHA): a suite that
passes and one that fails its bound. Checked: each job's status, the JUnit report each job
writes where its artifacts:reports:junit names it, the HTML report among its artifacts for
expose_as, and the dotenv report's variables reaching a later job.

usage: component_test.py   (the settings of testing/ci_step.py in the environment)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
import xml.etree.ElementTree as ElementTree

import yaml

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testing"))
import ci_step  # noqa: E402

# The component's project, as gitlab-ci-local reads it from the remote.
REMOTE = "git@gitlab.example:qel/qel-cli.git"


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True)


def copy_checkout(source, target):
    """The files of the checkout as they are now, committed or not (not those git ignores)."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for name in filter(None, listed.decode().split("\0")):
        if not os.path.isfile(os.path.join(source, name)):
            continue  # removed but not yet committed
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(os.path.join(source, name), os.path.join(target, name))


def pipeline(download_url, server):
    """The test pipeline: the component included twice, and a job that reads the dotenv."""
    def gate(job, workflows, more=""):
        ids = "".join(f"\n        {w}" for w in workflows)
        return textwrap.dedent(f"""\
          - component: $CI_SERVER_FQDN/$CI_PROJECT_PATH/qel-gate@$CI_COMMIT_SHA
            inputs:
              job-name: {job}
              download-url: {download_url}
              server: {server}
              account-id: sandbox-account
              project-id: sandbox-project
              delay: "1"
              min-probe: "90"
              workflow-ids: |""") + ids + more + "\n"
    return ("stages: [test, report]\ninclude:\n"
            + textwrap.indent(gate("gate-pass", ["demo-complete", "demo-complete"]), "  ")
            + textwrap.indent(gate("gate-fail", ["demo-complete", "demo-probe-failure"]), "  ")
            + textwrap.dedent("""\
              read-dotenv:
                stage: report
                needs: [gate-pass]
                script:
                  - 'echo "from the dotenv report: $QEL_STATUS, $QEL_RUNS"'
              """))


class ComponentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        name, body, _ = ci_step.archive()
        cls.tmp = tempfile.mkdtemp(prefix="qel-component-test.")
        cls.repo = os.path.join(cls.tmp, "repo")
        copy_checkout(ci_step.SOURCE_DIR, cls.repo)
        subprocess.run([os.path.join(cls.repo, "ci-step", "record-digests"),
                        os.path.join(ci_step.ARCHIVE_DIR, "SHA256SUMS")],
                       check=True, capture_output=True)
        with ci_step.Sandbox() as sandbox, ci_step.ArchiveServer({name: body}) as server:
            with open(os.path.join(cls.repo, ".gitlab-ci.yml"), "w") as f:
                f.write(pipeline(server.url, sandbox.url))
            git(cls.repo, "init", "-q", "-b", "main")
            git(cls.repo, "config", "user.name", "qel")
            git(cls.repo, "config", "user.email", "qel@qel.example")
            git(cls.repo, "remote", "add", "origin", REMOTE)
            git(cls.repo, "add", "-A")
            git(cls.repo, "commit", "-q", "-m", "the component and a pipeline that uses it")
            # The remote's default branch, as a clone would know it.
            git(cls.repo, "update-ref", "refs/remotes/origin/main", "HEAD")
            git(cls.repo, "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main")
            # HOME: no variables or settings of the user's; the key as a CI/CD variable.
            env = {**os.environ, "HOME": cls.tmp}
            cls.result = subprocess.run(
                [os.path.join(ci_step.TOOLS_DIR, "node_modules", ".bin", "gitlab-ci-local"),
                 "--force-shell-executor", "--shell-isolation", "--variable",
                 "QEL_API_KEY=sandbox-key", "--no-color"],
                cwd=cls.repo, env=env, capture_output=True, text=True, timeout=600)
            cls.downloads = server.downloads()
        cls.state = os.path.join(cls.repo, ".gitlab-ci-local")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def log(self, job):
        with open(os.path.join(self.state, "output", f"{job}.log")) as f:
            return f.read()

    def artifact(self, job, path):
        """A file of the job's artifacts:paths, as gitlab-ci-local copies them out."""
        return os.path.join(self.state, "artifacts", job, path)

    def job_file(self, job, path):
        """A file as the job left it in its own folder, where the runner collects reports."""
        return os.path.join(self.state, "builds", job, path)

    def test_each_job_ends_as_its_suite(self):
        out = self.result.stdout + self.result.stderr
        self.assertNotEqual(self.result.returncode, 0, "the pipeline with a failing job passed")
        for status, job in (("PASS", "gate-pass"), ("FAIL", "gate-fail"),
                            ("PASS", "read-dotenv")):
            with self.subTest(job=job):
                self.assertRegex(out, rf"(?m)^\s*{status}\s+{job}\s*$", out)
        self.assertEqual(self.downloads, 2, "one verified download per gate job")
        for job in ("gate-pass", "gate-fail"):
            with self.subTest(job=job):
                self.assertIn("qel-cli-" + ci_step.VERSION, self.log(job))
                self.assertIn("matches its SHA-256", self.log(job))

    def test_the_junit_and_html_reports_are_kept(self):
        with open(os.path.join(self.state, "expanded-gitlab-ci.yml")) as f:
            expanded = yaml.safe_load(f)
        for job, failures in (("gate-pass", 0), ("gate-fail", 1)):
            with self.subTest(job=job):
                artifacts = expanded[job]["artifacts"]
                self.assertEqual(artifacts["reports"], {"junit": "qel-gate.xml",
                                                        "dotenv": "qel-gate.env"})
                self.assertEqual((artifacts["when"], artifacts["expose_as"], artifacts["paths"]),
                                 ("always", "chaos report", ["qel-gate.html"]))
                junit = ElementTree.parse(self.job_file(job, "qel-gate.xml")).getroot()
                suites = junit.findall(".//testsuite")
                self.assertEqual(len(suites), 2)
                self.assertEqual(sum(int(s.get("failures")) > 0 for s in suites), failures)
                with open(self.artifact(job, "qel-gate.html")) as f:
                    self.assertIn("<!DOCTYPE html>", f.read())

    def test_the_dotenv_reaches_a_later_job(self):
        self.assertIn("from the dotenv report: passed, demo-complete demo-complete",
                      self.log("read-dotenv"))


if __name__ == "__main__":
    ci_step.need_settings("QEL_SOURCE_DIR", "QEL_BUILD_DIR", "QEL_VERSION", "QEL_CI_TOOLS",
                          "QEL_CI_ARCHIVE")
    ci_step.archive()  # skipped (77) without one, before any case
    unittest.main(verbosity=2)
