#!/usr/bin/python3
"""Prints, as JSON, what python3-junitparser (a JUnit reader this project did not write) reads in
the JUnit XML file named by its argument:

  {"suites": [{"name", "tests", "failures", "errors", "skipped", "time", "timestamp",
               "properties": {NAME: VALUE},
               "counted": {"tests", "failures", "errors", "skipped"},
               "cases": [{"name", "classname", "time",
                          "results": [{"kind": "failure|error|skipped", "type", "message",
                                       "text"}]}]}]}

"counted" is what the cases themselves hold, for comparison with the suite's own attributes.
Run it with /usr/bin/python3: a python3 found first on PATH may lack Debian's modules.
"""
import json
import sys

from junitparser import Error, Failure, JUnitXml, Skipped, TestSuite

KINDS = ((Failure, "failure"), (Error, "error"), (Skipped, "skipped"))


def kind_of(result):
    for cls, name in KINDS:
        if isinstance(result, cls):
            return name
    return type(result).__name__


def read_suite(suite):
    cases = []
    counted = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0}
    for case in suite:
        results = [{"kind": kind_of(r), "type": r.type, "message": r.message, "text": r.text}
                   for r in case.result]
        counted["tests"] += 1
        for r in results:
            key = {"failure": "failures", "error": "errors", "skipped": "skipped"}.get(r["kind"])
            if key:
                counted[key] += 1
        cases.append({"name": case.name, "classname": case.classname, "time": case.time,
                      "results": results})
    return {"name": suite.name, "tests": suite.tests, "failures": suite.failures,
            "errors": suite.errors, "skipped": suite.skipped, "time": suite.time,
            "timestamp": suite.timestamp,
            "properties": {p.name: p.value for p in suite.properties()},
            "counted": counted, "cases": cases}


def main():
    if len(sys.argv) != 2:
        print("usage: junit-read.py FILE", file=sys.stderr)
        return 2
    doc = JUnitXml.fromfile(sys.argv[1])
    suites = [doc] if isinstance(doc, TestSuite) else list(doc)
    json.dump({"suites": [read_suite(s) for s in suites]}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
