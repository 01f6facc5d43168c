#!/usr/bin/python3
"""Measures the drawing check of kalvoro-cli on a corpus that make_corpus.py wrote.

Usage: measure.py KALVORO_CLI CORPUS. Runs `kalvoro-cli -n --json` in both directions,
then converts a copy for real twice, and prints the error rates by category.
"""
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def run(cli, args, folder):
    result = subprocess.run([cli, *args], cwd=folder, capture_output=True)
    return [json.loads(line) for line in result.stdout.decode().splitlines() if line.startswith("{")]


def texts_of(path):
    lines = path.read_bytes().split(b"\r\n")
    return [lines[i + 1] for i in range(0, len(lines) - 1, 2) if lines[i].strip() == b"1"]


def main():
    cli, corpus = sys.argv[1], Path(sys.argv[2])
    rows = [line.split("\t") for line in (corpus / "corpus.tsv").read_text().splitlines() if line]
    info = {r[0]: {"category": r[1], "page": r[2], "header": r[3], "accented": int(r[4])} for r in rows}
    names = [r[0] for r in rows]
    missed = [0, 0]
    again = [0, 0]
    for direction, source in (("lw", "cp852"), ("wl", "cp1250")):
        for outcome in run(cli, ["-n", "--json", "-c", direction, *names], corpus):
            d = info[outcome["path"]]
            if d["category"] in ("mixed", "colours"):
                continue
            converted = outcome["outcome"] == "converted"
            header_names_target = d["header"] == "opposite"
            if d["page"] == source:
                if header_names_target and d["accented"] < 3:
                    continue
                missed[0] += not converted
                missed[1] += 1
            elif d["accented"] >= 3:
                again[0] += converted
                again[1] += 1
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        for name in names:
            shutil.copy(corpus / name, work / name)
        run(cli, ["--json", "-c", "lw", *names], work)
        # Mixed drawings: the group 1 texts with accented letters that end in CP1250.
        from make_corpus import WORDS  # the generator's own words
        in_cp1250 = {word.encode("cp1250") for word in WORDS if _encodable(word)}
        mixed = [0, 0]
        for name in names:
            if info[name]["category"] != "mixed":
                continue
            for value in texts_of(work / name):
                if any(ch.isalpha() and ord(ch) > 127 for ch in value.decode("cp1250", "replace")):
                    mixed[1] += 1
                    mixed[0] += value in in_cp1250
        before = {p.name: p.read_bytes() for p in work.iterdir()}
        run(cli, ["--json", "-c", "lw", *names], work)
        changed = sum(1 for p in work.iterdir() if before.get(p.name) != p.read_bytes())
    print("| Measure | Result |")
    print("|---|---|")
    print(f"| Drawings that need converting, left alone | {missed[0]} of {missed[1]} ({100 * missed[0] / max(missed[1], 1):.1f} %) |")
    print(f"| Drawings in the target page (3+ accented letters), converted again | {again[0]} of {again[1]} ({100 * again[0] / max(again[1], 1):.1f} %) |")
    print(f"| Mixed drawings: accented texts that end in CP1250 | {mixed[0]} of {mixed[1]} ({100 * mixed[0] / max(mixed[1], 1):.1f} %) |")
    print(f"| Second run with backups: files changed | {changed} of {len(before)} |")


def _encodable(text):
    try:
        text.encode("cp852")
        text.encode("cp1250")
        return True
    except UnicodeEncodeError:
        return False


if __name__ == "__main__":
    sys.path.insert(0, str(Path(__file__).parent))
    main()
