"""What the guide scripts printed and drew, put into the pages at build time.

scripts/docs.sh runs each script of examples/guides/ with its output folder
build/docs/guides/ (the printed text in <script>.txt, figures beside it). A
page asks for them with

    <!-- output: genes_by_go -->          the printed text, as a code block
    <!-- figure: genes_by_go_heatmap.png -->  a figure the script wrote

A script whose data is absent prints one line saying so and draws nothing;
the page then shows that line, and no figure.
"""
import re
import shutil
from pathlib import Path

OUTPUTS = Path(__file__).resolve().parent.parent / "build" / "docs" / "guides"
_OUTPUT = re.compile(r"<!-- output: ([\w.-]+) -->")
_FIGURE = re.compile(r"<!-- figure: ([\w.-]+) -->")
FIGURES = "figures"


def _output(match):
    path = OUTPUTS / f"{match.group(1)}.txt"
    text = path.read_text() if path.exists() else (
        f"({match.group(1)} has not run: bash scripts/docs.sh runs it)\n")
    return f"```text\n{text}```"


def _figure(match, page_depth):
    name = match.group(1)
    if not (OUTPUTS / name).exists():
        return f"*(figure {name} not drawn: its data was absent)*"
    prefix = "../" * page_depth
    return f'<img src="{prefix}{FIGURES}/{name}" alt="{name}">'


def embed(markdown, page):
    depth = page.url.count("/")  # the page's folder in the site, as served
    markdown = _OUTPUT.sub(_output, markdown)
    return _FIGURE.sub(lambda m: _figure(m, depth), markdown)


def copy_figures(config):
    target = Path(config["site_dir"]) / FIGURES
    target.mkdir(parents=True, exist_ok=True)
    for figure in list(OUTPUTS.glob("*.png")) + list(OUTPUTS.glob("*.svg")):
        shutil.copy2(figure, target / figure.name)
