#!/usr/bin/python3
"""Checks the README's pipeline snippets with the CI tools that run offline.

Every ```yaml block of the README is one of three kinds, told by its shape:
  - GitHub Actions: a list of steps (each with `run` or `uses`), or a whole workflow. Wrapped in
    a workflow of one job when it is steps, then checked by action-validator, which holds it to
    the workflow schema.
  - GitLab CI: a mapping of jobs (each with `script`), and `include:` of this project's
    component. Checked by gitlab-ci-local --preview in a git repository of its own, which holds
    it to GitLab's schema; a component of this project is this checkout's
    (templates/qel-gate/), its inputs checked against those it declares, at that repository's commit.
  - Azure Pipelines: a list of steps (each with `script` or `task`). No tool checks these
    offline, so each step is held to the shape the agent takes: one of script, bash, pwsh or
    task (NAME@MAJOR), and only the keys a step has.
A block of no kind is an error, and so is a kind with no block: a README edit cannot make the
check pass by checking nothing.

usage: check_readme_configs.py README TOOLS_BIN
"""
import os
import re
import subprocess
import sys
import shutil
import tempfile

import yaml

# An include of this project's component: $CI_SERVER_FQDN/PROJECT/qel-gate@REF.
COMPONENT = re.compile(r"(component:\s*\$CI_SERVER_FQDN/)([^\s@]+)(/qel-gate@)(\S+)")
TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "templates")
# Top-level keys of a GitLab file that are no job.
GITLAB_GLOBALS = {"include", "stages", "variables", "default", "workflow"}

AZURE_STEP_KINDS = {"script", "bash", "pwsh", "task"}
AZURE_STEP_KEYS = AZURE_STEP_KINDS | {
    "name", "displayName", "env", "condition", "inputs", "workingDirectory",
    "continueOnError", "timeoutInMinutes", "enabled", "retryCountOnTaskFailure",
}


def blocks(readme):
    """(line number, text) of each ```yaml block."""
    out, current, start = [], None, 0
    for number, line in enumerate(readme.splitlines(), 1):
        if current is None and line.strip() == "```yaml":
            current, start = [], number
        elif current is not None and line.strip() == "```":
            out.append((start, "\n".join(current) + "\n"))
            current = None
        elif current is not None:
            current.append(line)
    return out


def kind_of(doc):
    if isinstance(doc, dict) and "jobs" in doc:
        return "github"
    if isinstance(doc, list) and doc and all(isinstance(s, dict) for s in doc):
        if all("run" in s or "uses" in s for s in doc):
            return "github"
        if all(AZURE_STEP_KINDS & set(s) for s in doc):
            return "azure"
    if isinstance(doc, dict) and doc:
        jobs = {k: v for k, v in doc.items() if k not in GITLAB_GLOBALS}
        # A job without a script adds to a job of the same name that an include brings.
        if (jobs or "include" in doc) and all(
                isinstance(j, dict) and ("script" in j or "include" in doc)
                for j in jobs.values()):
            return "gitlab"
    return None


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=120)


def check_github(doc, tools, tmp):
    workflow = doc if isinstance(doc, dict) else {
        "on": "push", "jobs": {"gate": {"runs-on": "ubuntu-latest", "steps": doc}}}
    path = os.path.join(tmp, "workflow.yml")
    with open(path, "w") as f:
        yaml.safe_dump(workflow, f, sort_keys=False)
    r = run([os.path.join(tools, "action-validator"), path], tmp)
    return [] if r.returncode == 0 else [(r.stdout + r.stderr).strip()]


def undeclared_inputs(doc):
    """The inputs given to this project's component that it does not declare (GitLab
    refuses them; gitlab-ci-local does not check)."""
    with open(os.path.join(TEMPLATES, "qel-gate", "template.yml")) as f:
        header = next(yaml.safe_load_all(f))  # its first document declares its inputs
        declared = header["spec"]["inputs"]
    includes = doc.get("include") or []
    faults = []
    for entry in includes if isinstance(includes, list) else [includes]:
        if isinstance(entry, dict) and COMPONENT.search(f"component: {entry.get('component')}"):
            faults += [f"input {name!r} is not declared by the component"
                       for name in entry.get("inputs") or {} if name not in declared]
    return faults


def check_gitlab(text, tools, tmp):
    repo = os.path.join(tmp, "gitlab")
    os.makedirs(repo)
    component = COMPONENT.search(text)
    if component:
        # The component's project is this repository, named as the snippet names it.
        shutil.copytree(TEMPLATES, os.path.join(repo, "templates"))
        run(["git", "init", "-q", "."], repo)
        run(["git", "remote", "add", "origin", f"git@gitlab.example:{component[2]}.git"], repo)
    with open(os.path.join(repo, ".gitlab-ci.yml"), "w") as f:
        f.write(text)
    for argv in (["git", "init", "-q", "."], ["git", "add", "."],
                 ["git", "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "t"]):
        run(argv, repo)
    if component:
        # gitlab-ci-local reads a component from the checkout at the checkout's commit.
        sha = run(["git", "rev-parse", "HEAD"], repo).stdout.strip()
        with open(os.path.join(repo, ".gitlab-ci.yml"), "w") as f:
            f.write(COMPONENT.sub(lambda m: m[1] + m[2] + m[3] + sha, text))
    r = run([os.path.join(tools, "gitlab-ci-local"), "--preview"], repo)
    if r.returncode == 0:
        return []
    lines = (r.stdout + r.stderr).splitlines()
    # Its own lines (a leading "•", or "invalid"), else the last one: a failure never passes.
    return [line for line in lines if "•" in line or "invalid" in line.lower()] or lines[-1:]


def check_azure(doc):
    faults = []
    for i, step in enumerate(doc):
        kinds = AZURE_STEP_KINDS & set(step)
        if len(kinds) != 1:
            faults.append(f"step {i + 1}: one of {sorted(AZURE_STEP_KINDS)}, not {sorted(kinds)}")
        unknown = set(step) - AZURE_STEP_KEYS
        if unknown:
            faults.append(f"step {i + 1}: keys a step does not have: {sorted(unknown)}")
        if "task" in step and not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*@[0-9]+", str(step["task"])):
            faults.append(f"step {i + 1}: task {step['task']!r} is not NAME@MAJOR")
        if "inputs" in step and "task" not in step:
            faults.append(f"step {i + 1}: inputs belong to a task")
    return faults


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(sys.argv[1]) as f:
        readme = f.read()
    tools = sys.argv[2]
    counts = {"github": 0, "gitlab": 0, "azure": 0}
    failed = False
    for line, text in blocks(readme):
        try:
            doc = yaml.safe_load(text)
        except yaml.YAMLError as e:
            print(f"README.md:{line}: not YAML: {' '.join(str(e).split())}", file=sys.stderr)
            failed = True
            continue
        kind = kind_of(doc)
        if kind is None:
            print(f"README.md:{line}: a yaml block of no CI's shape", file=sys.stderr)
            failed = True
            continue
        counts[kind] += 1
        with tempfile.TemporaryDirectory() as tmp:
            if kind == "github":
                faults = check_github(doc, tools, tmp)
            elif kind == "gitlab":
                faults = undeclared_inputs(doc) + check_gitlab(text, tools, tmp)
            else:
                faults = check_azure(doc)
        for fault in faults:
            print(f"README.md:{line}: {kind}: {fault}", file=sys.stderr)
            failed = True
    for kind, n in counts.items():
        if n == 0:
            print(f"README.md: no {kind} snippet found", file=sys.stderr)
            failed = True
    print(", ".join(f"{n} {kind}" for kind, n in counts.items()) + " snippets checked")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
