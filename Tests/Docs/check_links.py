#!/usr/bin/python3
"""Every relative link of the given Markdown files names a file or folder that exists.

  check_links.py FILE.md...

Links are Markdown's [text](target); a target with a scheme (https:, mailto:)
or one that only points into the same page (#...) is not looked at, and an
anchor after a path is dropped. Fenced code is passed over. Exit status 1 and
one line per broken link when any is broken.
"""

import pathlib
import re
import sys

link = re.compile(r"\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
broken = []
for name in sys.argv[1:]:
    page = pathlib.Path(name)
    fenced = False
    for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        for target in link.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target) or target.startswith("#"):
                continue
            path = target.split("#", 1)[0]
            if not (page.parent / path).exists():
                broken.append(f"{page}:{number}: {target} does not exist")
print("\n".join(broken) if broken else f"{len(sys.argv) - 1} pages: every relative link resolves")
sys.exit(1 if broken else 0)
