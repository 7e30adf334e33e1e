#!/usr/bin/python3
"""Checks the Debian copyright file against the licence.

    scripts/check-copyright.py debian/copyright LICENSE

The copyright file must parse as Debian's machine-readable format, every
licence that a Files paragraph names must have its text there, and the text
and the copyright holders must be those of LICENSE. Needs python3-debian.
"""
import re
import sys

from debian import copyright


def fail(message):
    print(f"check-copyright: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        fail("usage: check-copyright.py COPYRIGHT LICENSE")
    copyright_path, licence_path = sys.argv[1:]
    try:
        with open(copyright_path, encoding="utf-8") as f:
            parsed = copyright.Copyright(f, strict=True)
    except (copyright.Error, ValueError) as error:
        fail(f"{copyright_path}: {error}")

    texts = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
    files = list(parsed.all_files_paragraphs())
    if not files:
        fail(f"{copyright_path}: no Files paragraph")
    for paragraph in files:
        name = paragraph.license.synopsis
        if not (paragraph.license.text or texts.get(name)):
            fail(f"{copyright_path}: the licence {name} of {' '.join(paragraph.files)} has no text")

    with open(licence_path, encoding="utf-8") as f:
        licence = f.read()
    holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.MULTILINE)
    body = licence[licence.find("Permission"):].strip()
    if holder is None or not body:
        fail(f"{licence_path}: no copyright line or no licence text")
    main_files = next((p for p in files if p.files == ("*",)), None)
    if main_files is None:
        fail(f"{copyright_path}: no Files paragraph for *")
    if holder.group(1) not in main_files.copyright:
        fail(f"{copyright_path}: Files: * does not name {holder.group(1)!r} as {licence_path} does")
    text = main_files.license.text or texts.get(main_files.license.synopsis, "")
    if text.strip() != body:
        fail(f"{copyright_path}: the text of {main_files.license.synopsis} differs from {licence_path}")


main()
