"""Build hooks of the documentation site.

- The command-line references are the parsers' own help, so that they
  follow every option as the parsers change.
- The API reference lists each public module's public names as the module
  itself gives them (docs/public_api.py), so a new name or module appears
  without an edit to the pages.
- The guides embed what their scripts printed and drew in this build
  (docs/guide_outputs.py runs them), never text pasted by hand.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))

import public_api  # noqa: E402
import guide_outputs  # noqa: E402

_HELP = {
    "<!-- vantrel-compare help -->": lambda: __import__("vantrel_compare")._parser(),
    "<!-- vantrel-enrich help -->":
        lambda: __import__("vantrel_index._enrich_command", fromlist=["parser"]).parser(),
}
_MODULES = "<!-- public modules -->"


def _module_directive(name: str) -> str:
    members = ", ".join(public_api.module_members(name))
    return (f"::: {name}\n    options:\n      members: [{members}]\n"
            "      inherited_members: true\n")


def on_page_markdown(markdown, page, config, files):
    for mark, parser in _HELP.items():
        if mark in markdown:
            markdown = markdown.replace(mark, f"```text\n{parser().format_help()}```")
    if _MODULES in markdown:
        modules = [name for name in public_api.public_modules() if name.startswith("vantrel_index")]
        markdown = markdown.replace(_MODULES, "\n".join(_module_directive(m) for m in modules))
    return guide_outputs.embed(markdown, page)


def on_post_build(config):
    guide_outputs.copy_figures(config)
