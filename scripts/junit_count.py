"""Reads ctest's JUnit files and prints one line a test: name, outcome (passed, failed,
skipped) and, for a skipped test, why. A test that ran in several build trees is one
test: failed if it failed anywhere, skipped if it was skipped everywhere it ran.

    junit_count.py RESULTS.xml... > outcomes.tsv
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

RANK = {"skipped": 0, "passed": 1, "failed": 2}


def reason_of(case):
    out = case.findtext("system-out") or ""
    # unittest: "... skipped 'no X11'"; GoogleTest: "Skipped\nno ../shared".
    m = re.search(r"\.\.\. skipped '(.*?)'", out) or re.search(r"Skipped\n(?:\s*\n)*(.+)", out)
    if m:
        return m.group(1).strip()
    skipped = case.find("skipped")
    return (skipped.get("message") if skipped is not None else "") or "no reason given"


outcomes = {}
for path in sys.argv[1:]:
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "run":
            outcome, why = "passed", ""
        elif status == "fail":
            outcome, why = "failed", ""
        else:
            outcome, why = "skipped", reason_of(case)
        name = case.get("name")
        if name not in outcomes or RANK[outcome] > RANK[outcomes[name][0]]:
            outcomes[name] = (outcome, why)

for name, (outcome, why) in sorted(outcomes.items()):
    print(f"{name}\t{outcome}\t{why}")
