#!/usr/bin/python3
# Writes the expected page fragment (NAME.html) of every NAME.md in this folder with Debian's
# python3-markdown-it, the renderer the note's web page follows. Run once when a case is added
# and review the result; the tests only read the files.
import pathlib
from markdown_it import MarkdownIt

md = MarkdownIt("commonmark", {"xhtmlOut": True}).enable(["table", "strikethrough"])
folder = pathlib.Path(__file__).parent
for source in sorted(folder.glob("*.md")):
    text = source.read_text(encoding="utf-8")
    source.with_suffix(".html").write_text(md.render(text), encoding="utf-8", newline="")
