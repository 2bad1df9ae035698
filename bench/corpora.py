"""The sets of PDFs the benchmarks merge, made from the PDF manuals Debian installs under /usr/share/doc:
- a newsletter-like set: 20 copies of a 15-page document of real text pages and photographic pages, just under
  1 MiB, whose page contents and embedded fonts are stored without a filter, as some producers write them;
- real-size newsletters: the same with larger photographs, about 1.2 MiB a copy, above the 1 MiB up to which the
  PDFium bridge keeps its copy of an input on the heap;
- small real documents: the manuals cut into pieces of one to four pages, 73 pages in all;
- many small documents: the same cut, hundreds of pieces."""
import base64
import json
import pathlib
import subprocess
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "fixtures"))
from make_fixtures import pdf_file  # noqa: E402

REAL_PDFS = ["/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"]


def run(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True)


def page_count(path):
    return int(run(["qpdf", "--show-npages", str(path)]).stdout)


def jpeg_pdf(jpeg, width, height):
    """A one-page PDF showing a JPEG image full-page (written here: the image tools may not write PDFs)."""
    content = b"q 612 0 0 792 0 0 cm /Im1 Do Q"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 4 0 R >> >> "
               b"/Contents 5 0 R >>",
               f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceRGB "
               f"/BitsPerComponent 8 /Filter /DCTDecode /Length {len(jpeg)} >>\nstream\n".encode() + jpeg +
               b"\nendstream",
               f"<< /Length {len(content)} >>\nstream\n".encode() + content + b"\nendstream"]
    return pdf_file(objects)


def store_unfiltered(source, target, work):
    """Copies a PDF with its page contents and embedded font programs decompressed and stored without a
    filter: the streams a saving library compresses itself."""
    dump = work / (source.stem + ".json")
    run(["qpdf", "--json-output", "--decode-level=none", "--json-stream-data=inline", str(source), str(dump)])
    document = json.loads(dump.read_text())
    objects = document["qpdf"][1]
    plain = {value[key] for entry in objects.values() if isinstance(value := entry.get("value"), dict)
             for key in ("/FontFile", "/FontFile2", "/FontFile3", "/Contents")
             if isinstance(value.get(key), str)}
    for reference in plain:
        stream = objects["obj:" + reference]["stream"]
        if stream["dict"].get("/Filter") != "/FlateDecode":
            continue
        stream["data"] = base64.b64encode(zlib.decompress(base64.b64decode(stream["data"]))).decode()
        del stream["dict"]["/Filter"]
        stream["dict"].pop("/DecodeParms", None)
    dump.write_text(json.dumps(document))
    run(["qpdf", "--json-input", "--compress-streams=n", "--decode-level=none", str(dump), str(target)])


def make_big_document(work, photo_size=(1100, 1400), tag=""):
    """15 pages: ten text pages of a real manual and five photographic pages of photo_size pixels (about 1 MB
    at the default size)."""
    compressed = work / "text10-compressed.pdf"
    run(["qpdf", "--empty", "--pages", REAL_PDFS[0], "1-10", "--", str(compressed)])
    text = work / "text10.pdf"
    store_unfiltered(compressed, text, work)
    width, height = photo_size
    photos = []
    for i in range(5):
        image = work / f"photo{tag}{i}.jpg"
        run(["convert", "-seed", str(i), "-size", f"{width}x{height}", "plasma:fractal", "-quality", "72",
             str(image)])
        pdf = work / f"photo{tag}{i}.pdf"
        pdf.write_bytes(jpeg_pdf(image.read_bytes(), width, height))
        photos.append(str(pdf))
    big = work / f"big15{tag}.pdf"
    run(["qpdf", "--empty", "--compress-streams=n", "--decode-level=none", "--pages", str(text)] + photos +
        ["--", str(big)])
    return big


def copies_of(document, work, prefix, copies):
    files = []
    for i in range(copies):
        target = work / f"{prefix}{i:02d}.pdf"
        target.write_bytes(document.read_bytes())
        files.append(target)
    return files


def newsletter_set(work, copies=20):
    return copies_of(make_big_document(work), work, "news", copies)


def real_size_newsletter_set(work, copies=20):
    return copies_of(make_big_document(work, (1400, 1800), "-large"), work, "large", copies)


def small_documents_set(work, pages=73, prefix="small"):
    """Pieces of one to four pages cut from the manuals in turn, until the set holds `pages` pages; a piece
    never spans two manuals, so each is a real document with its own fonts."""
    sources = [(p, page_count(p)) for p in REAL_PDFS]
    sizes = [2, 3, 1, 4, 2, 1, 3]
    files, taken, at, source = [], 0, 1, 0
    while taken < pages:
        path, count = sources[source]
        size = min(sizes[len(files) % len(sizes)], count - at + 1, pages - taken)
        target = work / f"{prefix}{len(files):02d}.pdf"
        run(["qpdf", "--empty", "--pages", path, f"{at}-{at + size - 1}", "--", str(target)])
        files.append(target)
        taken += size
        at += size
        if at > count:
            source, at = (source + 1) % len(sources), 1
    return files


def many_small_documents_set(work, pages=800):
    return small_documents_set(work, pages, "many")
