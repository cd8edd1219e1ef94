#!/usr/bin/python3
"""Runs the example sessions of a README and compares what they print with what it shows.

    run_examples.py README PROGRAM_DIR...

A session is a fenced block whose info string is "console". In it a line starting with "$ " is a
command, a line starting with "> " continues the command above (a here-document, say), and every
other line, an empty one included, is output that the command prints (standard output and
standard error together). All the sessions of the README run in one bash, in the order they
appear, as a reader pasting them one after the other would run them; a command that starts a
program in the background (the sandbox) leaves it running for the sessions after it, and the
background jobs are stopped at the end.

The commands run in a private temporary folder that is also HOME and TMPDIR, with PATH holding
the PROGRAM_DIRs (where the built qel-cli, qel-gate and qel-sandbox are) before the system's
folders, and no other environment, so nothing outside that folder is read or written and no
~/.curlrc of the user's applies.

The values that differ from one run to the next are masked, on both sides, by the table MASKS
below and nothing else. Any other difference, a missing or extra line or a changed exit status
(shown by cram as "[N]" after a failing command's output), fails the comparison. cram (Debian's
python3-cram) runs the commands and collects their output.
"""

import difflib
import os
import re
import shutil
import sys
import tempfile

try:
    import cram
except ImportError:
    print("skipped: cram is not installed (scripts/bootstrap python3-cram)")
    sys.exit(77)

INDENT = "  "

# What is masked: (what it is, pattern, replacement). A README shows any realistic value there.
MASKS = [
    ("a run's notify id, new for every run",
     re.compile(r"\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b"), "<run-id>"),
    ("the sandbox's port, chosen when it starts",
     re.compile(r"(?<=127\.0\.0\.1:)[0-9]+\b"), "<port>"),
    ("qel-gate's seconds since its start, at the head of a progress line (after a suite's run name)",
     re.compile(r"^(qel-gate: (?:\[[^\]]*\] )?)[0-9]+s: "), r"\1<seconds>s: "),
]

# Stops what the sessions left running in the background: the shell's own jobs, by process id.
CLEANUP = "jobs -p | xargs -r kill 2>/dev/null; wait; true"


def sessions(readme):
    """Yields (line number, line) for every line of the README's console blocks."""
    inside = False
    with open(readme, encoding="utf-8", errors="surrogateescape") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not inside:
                inside = line.strip() == "```console"
            elif line.strip() == "```":
                inside = False
            else:
                yield number, line
    if inside:
        raise SystemExit(f"{readme}: a ```console block is never closed")


def mask(line):
    for _, pattern, replacement in MASKS:
        line = pattern.sub(replacement, line)
    return line


def main(argv):
    if len(argv) < 2:
        raise SystemExit("usage: run_examples.py README PROGRAM_DIR...")
    readme = os.path.abspath(argv[0])
    program_dirs = [os.path.abspath(d) for d in argv[1:]]

    lines = list(sessions(readme))
    if not any(line.startswith("$ ") for _, line in lines):
        print(f"FAIL: {readme} shows no example session (a ```console block with $ commands)")
        return 1
    # cram's transcript: the README's lines, indented; the clean-up command last.
    transcript = [(INDENT + line + "\n").encode("utf-8", "surrogateescape") for _, line in lines]
    transcript.append((INDENT + "$ " + CLEANUP + "\n").encode())

    scratch = tempfile.mkdtemp(prefix="qel-readme-")
    try:
        for sub in ("home", "tmp", "work"):
            os.mkdir(os.path.join(scratch, sub))
        env = {
            "PATH": os.pathsep.join(program_dirs + ["/usr/local/bin", "/usr/bin", "/bin"]),
            "HOME": os.path.join(scratch, "home"),
            "TMPDIR": os.path.join(scratch, "tmp"),
        }
        os.chdir(os.path.join(scratch, "work"))
        _, actual, _ = cram.test(transcript, shell=["/bin/bash"], indent=len(INDENT), env=env,
                                 cleanenv=True)
    finally:
        os.chdir("/")
        shutil.rmtree(scratch, ignore_errors=True)

    def text(raw):
        return [mask(l.decode("utf-8", "surrogateescape").rstrip("\n")[len(INDENT):])
                for l in raw]

    want = [mask(line) for _, line in lines]
    got = text(actual)
    # Leave out the clean-up command and anything it printed.
    got = got[:got.index("$ " + CLEANUP)] if "$ " + CLEANUP in got else got
    if want == got:
        print(f"{sum(l.startswith('$ ') for l in want)} commands of "
              f"{os.path.basename(readme)} print what it shows")
        return 0

    # Where the first difference is, in README lines.
    first = next((i for i, (w, g) in enumerate(zip(want, got)) if w != g), min(len(want), len(got)))
    where = lines[first][0] if first < len(lines) else lines[-1][0]
    print(f"FAIL: the example sessions of {readme} print something else, first at line {where}"
          " (masked values are shown as <...>):")
    sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(
        want, got, "README", "programs", lineterm=""))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
