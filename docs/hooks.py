"""Build hooks of the documentation site: the command-line reference is the
parser's own help, so that it follows every option as the parser changes."""
import vantrel_compare

_MARK = "<!-- vantrel-compare help -->"


def on_page_markdown(markdown, page, config, files):
    if _MARK not in markdown:
        return markdown
    text = vantrel_compare._parser().format_help()
    return markdown.replace(_MARK, f"```text\n{text}```")
