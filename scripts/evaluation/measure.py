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

from make_corpus import SYMBOLS, WORDS  # the generator's own texts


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
                # Converted again means texts changed; a header put right or colours alone are not,
                # nor a drawing left unchanged, whatever counts its report gives.
                again[0] += converted and outcome["texts_changed"] > 0
                again[1] += 1
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        for name in names:
            shutil.copy(corpus / name, work / name)
        run(cli, ["--json", "-c", "lw", *names], work)
        # Mixed drawings: each group 1 text beyond ASCII, paired with its original, ends
        # right when it is its original's words in CP1250; texts of symbols alone count apart.
        words = [0, 0]
        symbols = [0, 0]
        for name in names:
            if info[name]["category"] != "mixed":
                continue
            for original, value in zip(texts_of(corpus / name), texts_of(work / name), strict=True):
                meant = _generated_text(original)
                if meant is None or not _encodable(meant, "cp1250"):
                    continue
                tally = symbols if meant in SYMBOLS else words
                tally[0] += value == meant.encode("cp1250")
                tally[1] += 1
        before = {p.name: p.read_bytes() for p in work.iterdir()}
        run(cli, ["--json", "-c", "lw", *names], work)
        changed = sum(1 for p in work.iterdir() if before.get(p.name) != p.read_bytes())
    print("| Measure | Result |")
    print("|---|---|")
    print(f"| Drawings that need converting, left alone | {missed[0]} of {missed[1]} ({100 * missed[0] / max(missed[1], 1):.1f} %) |")
    print(f"| Drawings in the target page (3+ accented letters), texts converted again | {rate(again)} |")
    print(f"| Mixed drawings: texts with accented words that end in CP1250 | {rate(words)} |")
    print(f"| Mixed drawings: texts of symbols alone that end in CP1250 | {rate(symbols)} |")
    print(f"| Second run with backups: files changed | {changed} of {len(before)} |")


def rate(tally):
    return f"{tally[0]} of {tally[1]} ({100 * tally[0] / max(tally[1], 1):.1f} %)"


def _generated_text(value):
    """The generator's text that `value` holds in Latin II or CP1250; None for ASCII."""
    if value.isascii():
        return None
    for page in ("cp852", "cp1250"):
        text = value.decode(page, "replace")
        if text in WORDS or text in SYMBOLS:
            return text
    return None


def _encodable(text, page):
    try:
        text.encode(page)
        return True
    except UnicodeEncodeError:
        return False


if __name__ == "__main__":
    main()
