#!/usr/bin/python3
"""Writes a corpus of realistic Czech and Slovak drawings for measuring the drawing check.

Each drawing is an R12 or R2000 DXF made by ezdxf, its texts in Latin II, in CP1250 or
mixed, under a true, missing, opposite or foreign $DWGCODEPAGE. A file corpus.tsv names
each drawing with its category, its true code page and the code pages of its texts.
"""
import random
import sys
from pathlib import Path

import ezdxf

WORDS = ["Příčný řez", "Podélný řez", "VÝŠKA", "NÍŽE", "DĹŽKA", "MÍČ", "Půdorys 1.NP", "Kóta",
         "Schodiště", "Obývací pokoj", "Kuchyň", "Koupelna", "Ložnice", "Chodba", "Šatna",
         "Železobetonový věnec", "Tepelná izolace", "Hydroizolace", "Střecha", "Základová spára",
         "Měřítko", "Výkres", "Zodpovědný projektant", "Stavebník", "Datum", "Číslo výkresu",
         "Poznámka: všechny rozměry ověřit na stavbě", "Okno", "Dveře", "Sklon střechy",
         "Nadpražní překlad", "Ústřední topení", "Vodovodní přípojka", "Odpadní potrubí",
         "Svislá konštrukcia", "Podlaha", "Ľavá strana", "Mäkký", "Rôzne", "Štúdia",
         "Łódź", "Paweł Wójcik", "Győr", "Erdős Pál", "KÓTY", "ŘEZ A-A", "POZNÁMKY"]
SYMBOLS = ["1×45°", "45°", "Ø20", "±0,000", "15 µm", "§ 12", "„Ano“", "A – B", "• bod"]
ASCII = ["A-A", "M 1:100", "+0.000", "1.NP", "PLAN", "%%c20"]
LAYERS = ["STĚNY", "KÓTY", "OKNA", "DVEŘE", "POPISY", "OSY", "ŘEZY"]


def encodable(text, page):
    try:
        text.encode(page)
        return True
    except UnicodeEncodeError:
        return False


def pick_texts(rng, few):
    count = rng.randint(1, 3) if few else rng.randint(5, 40)
    texts = []
    for _ in range(count):
        kind = rng.random()
        texts.append(rng.choice(WORDS) if kind < 0.6 else rng.choice(SYMBOLS) if kind < 0.85 else rng.choice(ASCII))
    return texts


def write(path, version, header, texts, layers):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    for name, _ in layers:
        doc.layers.add(name.replace("\0", ""), color=rng_global.randint(1, 7))
    for i, (text, _) in enumerate(texts):
        msp.add_text(text, dxfattribs={"insert": (0, i), "color": rng_global.randint(1, 7)})
    # ezdxf writes $DWGCODEPAGE from its own encoding whatever the header says, so the
    # drawing's header is set afterwards.
    lines = with_code_page(doc_text(doc).split("\n"), header)
    # The texts go out in their own code pages, byte for byte: ezdxf writes them as given.
    out = bytearray()
    for line in lines:
        out += line.encode("latin-1") + b"\r\n"
    path.write_bytes(bytes(out))


def with_code_page(lines, header):
    """The lines with the value of $DWGCODEPAGE set to `header`, or without it for None."""
    at = next(i for i in range(len(lines) - 2) if lines[i].strip() == "9" and lines[i + 1] == "$DWGCODEPAGE")
    if header is None:
        return lines[:at] + lines[at + 4:]
    return lines[:at + 3] + [header] + lines[at + 4:]


def doc_text(doc):
    import io
    stream = io.StringIO()
    doc.write(stream)
    return stream.getvalue()


def as_bytes_in_latin1(text, page):
    # Smuggles the bytes of `text` in `page` through ezdxf as Latin-1 characters.
    return text.encode(page).decode("latin-1")


rng_global = random.Random(18)


def main():
    out = Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(1852)
    rows = []
    for n in range(count):
        category = rng.choice(["latin2", "cp1250", "mixed", "latin2-few", "cp1250-few", "colours"])
        page = "cp852" if category.startswith("latin2") else "cp1250"
        few = category.endswith("few")
        texts = [] if category == "colours" else pick_texts(rng, few)
        if category == "mixed":
            pages = ["cp1250" if rng.random() < 0.5 else "cp852" for _ in texts]
        else:
            pages = [page] * len(texts)
        pairs = [(t, p) for t, p in zip(texts, pages) if encodable(t, p)]
        layers = [(l, page if category != "mixed" else rng.choice(["cp852", "cp1250"])) for l in rng.sample(LAYERS, 3)]
        header_kind = rng.choice(["true", "missing", "opposite", "foreign"])
        truth = {"cp852": "DOS852", "cp1250": "ANSI_1250"}
        header = {"true": truth[page], "missing": None, "opposite": truth["cp1250" if page == "cp852" else "cp852"],
                  "foreign": "ANSI_1252"}[header_kind]
        version = rng.choice(["R12", "R2000", "R2004"])
        smuggled = [(as_bytes_in_latin1(t, p), p) for t, p in pairs]
        smuggled_layers = [(as_bytes_in_latin1(l, p), p) for l, p in layers]
        name = f"d{n:04d}.dxf"
        try:
            write(out / name, version, header, smuggled, smuggled_layers)
        except Exception as error:  # a name ezdxf refuses; the corpus goes on without it
            print(f"{name}: {error}", file=sys.stderr)
            continue
        accented = sum(sum(1 for ch in t if ord(ch) > 127 and ch.isalpha()) for t, _ in pairs)
        text_pages = ",".join("L" if p == "cp852" else "W" for _, p in pairs)
        rows.append(f"{name}\t{category}\t{page}\t{header_kind}\t{accented}\t{text_pages}")
    (out / "corpus.tsv").write_text("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
