#!/usr/bin/env python3
"""Packs the browser build's static folder into the release zip, the same
bytes from every build of one commit:

    scripts/web-zip.py FOLDER ZIP

Every file of FOLDER (build/web/page) goes under one folder named after the
zip, in the order of their names, each with the time SOURCE_DATE_EPOCH (the
commit's, which scripts/build-web.sh sets), mode 0644, no extra fields and
deflated at level 9. Prints the zip's name, size and SHA-256.
"""
import hashlib
import os
import sys
import time
import zipfile


def main(folder: str, target: str) -> int:
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    # The zip format counts from 1980, in local time without a zone: the
    # commit's time in UTC, never earlier.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    top = os.path.basename(target)
    if top.endswith(".zip"):
        top = top[: -len(".zip")]
    names = sorted(
        name
        for name in os.listdir(folder)
        if not name.startswith(".") and os.path.isfile(os.path.join(folder, name))
    )
    if "index.html" not in names:
        print(f"web-zip: {folder} has no index.html: build the page first", file=sys.stderr)
        return 1
    partial = target + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in names:
            entry = zipfile.ZipInfo(f"{top}/{name}", date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, for the mode below
            entry.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)
    os.replace(partial, target)
    with open(target, "rb") as made:
        digest = hashlib.sha256(made.read()).hexdigest()
    print(f"web-zip: {target}: {os.path.getsize(target)} bytes, SHA-256 {digest}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: web-zip.py FOLDER ZIP", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
