#!/usr/bin/python3
"""Makes R12, R2000 and R2007 drawings with Czech texts with ezdxf, converts them with
kalvoro-cli and checks that ezdxf reads the converted texts exactly.

Usage: read_converted_drawings.py KALVORO_CLI
Exit status 0 when every check holds, 1 otherwise.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import ezdxf  # Debian: python3-ezdxf, for the system's python3

CLI = sys.argv[1]
SECTION = "Příčný řez A-A"
NOTE = "Sklon 2 % - žlutě natřít, šířka ďábelsky úzká, Ňůťó"
# Longer than one group code 1 value, so that its rest goes into group code 3 chunks.
LONG_NOTE = ("Poznámka: " + "Příliš žluťoučký kůň úpěl ďábelské ódy. " * 9).strip()
LAYER = "ŘEZY-ŠRAFY"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def make_drawing(path, version, encoding, line_end, code_page=None):
    doc = ezdxf.new(version)
    doc.layers.add(LAYER)
    msp = doc.modelspace()
    msp.add_text(SECTION, dxfattribs={"layer": LAYER})
    msp.add_text(NOTE)
    if version != "R12":
        msp.add_mtext(LONG_NOTE)
    doc.saveas(path, encoding=encoding)
    with open(path, "rb") as f:
        data = f.read()
    # ezdxf names the code page from the encoding it writes, ANSI_1252 for Latin II.
    if code_page:
        data = data.replace(b"$DWGCODEPAGE\n  3\nANSI_1252\n", b"$DWGCODEPAGE\n  3\n" + code_page.encode() + b"\n")
        check(code_page.encode() in data, f"{path}: header names {code_page}")
    with open(path, "wb") as f:
        f.write(data.replace(b"\n", line_end.encode()))


def run_cli(folder, *arguments):
    return subprocess.run([CLI, *arguments], cwd=folder, capture_output=True, text=True)


def texts(doc):
    found = [e.dxf.text for e in doc.modelspace().query("TEXT")]
    found += [e.text for e in doc.modelspace().query("MTEXT")]
    return found


def read_back(folder, name, version, all_text):
    doc = ezdxf.readfile(os.path.join(folder, name))
    check(doc.header["$DWGCODEPAGE"] == "ANSI_1250", f"{name}: header names ANSI_1250")
    expected = [SECTION, NOTE] + ([] if version == "R12" else [LONG_NOTE])
    if version == "R12" or all_text:
        check(texts(doc) == expected, f"{name}: texts read exactly: {texts(doc)!r}")
    else:
        check(texts(doc)[:2] == expected[:2], f"{name}: texts read exactly: {texts(doc)[:2]!r}")
    if all_text:
        check(LAYER in doc.layers, f"{name}: layer name read exactly")
        section = doc.modelspace().query("TEXT")[0]
        check(section.dxf.layer == LAYER, f"{name}: the text's layer read exactly")


def main():
    with tempfile.TemporaryDirectory() as folder:
        # A DOS drawing: CR LF line ends and its code page in the header.
        make_drawing(os.path.join(folder, "r12.dxf"), "R12", "cp852", "\r\n", "dos852")
        # As ezdxf writes it: LF line ends and a header that names another code page.
        make_drawing(os.path.join(folder, "r2000.dxf"), "R2000", "cp852", "\n")
        shutil.copy(os.path.join(folder, "r2000.dxf"), os.path.join(folder, "r2000-all.dxf"))
        make_drawing(os.path.join(folder, "r2007.dxf"), "R2007", None, "\n")
        with open(os.path.join(folder, "r2007.dxf"), "rb") as f:
            modern = f.read()

        for name, options in (("r12.dxf", []), ("r2000.dxf", []), ("r2000-all.dxf", ["--all-text"])):
            result = run_cli(folder, *options, name)
            check(result.returncode == 0, f"{name}: kalvoro-cli exit status {result.returncode}: {result.stderr}")
            read_back(folder, name, "R12" if name == "r12.dxf" else "R2000", bool(options))

        result = run_cli(folder, "r2007.dxf")
        check(result.returncode == 0, "r2007.dxf: exit status 0")
        check("its texts are Unicode (UTF-8)" in result.stdout, f"r2007.dxf: reason printed: {result.stdout!r}")
        with open(os.path.join(folder, "r2007.dxf"), "rb") as f:
            check(f.read() == modern, "r2007.dxf: byte-identical")
        check(not os.path.exists(os.path.join(folder, "r2007.old")), "r2007.dxf: no backup")
        doc = ezdxf.readfile(os.path.join(folder, "r2007.dxf"))
        check(texts(doc)[:2] == [SECTION, NOTE], "r2007.dxf: ezdxf still reads its texts")

        # A second run leaves the converted drawing and its backup of the original alone.
        with open(os.path.join(folder, "r12.dxf"), "rb") as f:
            converted = f.read()
        with open(os.path.join(folder, "r12.old"), "rb") as f:
            original = f.read()
        result = run_cli(folder, "r12.dxf")
        check("already converted to CP1250" in result.stdout, f"r12.dxf again: reason printed: {result.stdout!r}")
        with open(os.path.join(folder, "r12.dxf"), "rb") as f:
            check(f.read() == converted, "r12.dxf again: unchanged")
        with open(os.path.join(folder, "r12.old"), "rb") as f:
            check(f.read() == original, "r12.dxf again: the backup still holds the original")
        check(not os.path.exists(os.path.join(folder, "tremol.&&&")), "no temporary file left")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
