"""Checks the links of Markdown documents without the network: every relative link names a file
or folder that exists, every #anchor a heading of its document (as GitHub makes anchors of
headings), and every program of the tree that an sh block runs exists and is executable.

Usage: doc_links_check.py [--tree ROOT] FILE...

Relative links are read from each file's folder. The programs are looked for only with --tree,
under ROOT, the tree the commands are run in (an installed copy of the documents has none).
"""
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
# A program of the tree at the start of a command: ./scripts/x.sh, scripts/x.sh, bench/x.py.
TREE_PROGRAM = re.compile(r"^(?:\./)?((?:scripts|bench|tests|fuzz)/[\w./-]+)")


def anchor_of(heading):
    """GitHub's anchor of a heading: its text as shown, lower case, punctuation but hyphens and
    underscores dropped, each blank a hyphen."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link shows its text
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def read(path):
    """(anchors, links with their line numbers, the lines of sh blocks) of a Markdown file; code
    blocks and inline code hold neither links nor headings."""
    anchors, links, commands, fence, counts = set(), [], [], None, {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if line.startswith("```"):
            fence = None if fence is not None else line[3:].strip()
            continue
        if fence is not None:
            if fence == "sh":
                commands.append((number, line))
            continue
        heading = re.match(r"#{1,6} (.*)", line)
        if heading:
            anchor = anchor_of(heading.group(1))
            seen = counts.get(anchor, 0)
            counts[anchor] = seen + 1
            anchors.add(anchor if seen == 0 else "%s-%d" % (anchor, seen))
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            links.append((number, target))
    return anchors, links, commands


def main():
    arguments = sys.argv[1:]
    root = None
    if arguments[:1] == ["--tree"]:
        root, arguments = arguments[1], arguments[2:]
    files = arguments
    assert files, "no documents given"
    documents = {os.path.realpath(f): read(f) for f in files}
    problems, checked = [], 0
    for path in files:
        anchors, links, commands = documents[os.path.realpath(path)]
        for number, target in links:
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue  # http:, https:, mailto: and the like are not followed
            checked += 1
            name, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
            if not os.path.exists(where):
                problems.append("%s:%d: %s: no such file" % (path, number, target))
                continue
            if anchor:
                if os.path.realpath(where) not in documents:
                    documents[os.path.realpath(where)] = read(where)
                if anchor not in documents[os.path.realpath(where)][0]:
                    problems.append("%s:%d: %s: no such heading" % (path, number, target))
        for number, line in commands if root else []:
            for command in re.split(r"&&|\|\||[;&|]", line.split("  #")[0]):
                program = TREE_PROGRAM.match(command.strip())
                if program:
                    checked += 1
                    if not os.access(os.path.join(root, program.group(1)), os.X_OK):
                        problems.append("%s:%d: %s: not an executable program" % (path, number, program.group(1)))
    for problem in problems:
        print(problem)
    print("%d links and programs in %d documents, %d broken" % (checked, len(files), len(problems)))
    sys.exit(1 if problems else 0)


main()
