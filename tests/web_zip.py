#!/usr/bin/env python3
"""The release zip of the page (scripts/web-zip.py) is the same bytes for the
same files, whatever their times, modes and the order the folder lists them
in, as two clones of one commit have them; the entries carry the commit's
time, and the zip holds what the folder holds, unchanged.

    web_zip.py SCRIPT
"""
import os
import subprocess
import sys
import tempfile
import zipfile

FILES = {
    "index.html": b"<!doctype html><title>Torres de Telvo</title>\n",
    "torres-de-telvo.wasm": bytes(range(256)) * 64,
    "torres-de-telvo.js": b"var createTorresDeTelvo;\n",
    "LICENSE.txt": b"MIT\n",
}
EPOCH = 1767225600  # 2026-01-01 00:00:00 UTC


def make_folder(root, order, mtime, mode):
    os.makedirs(root)
    for name in order:
        path = os.path.join(root, name)
        with open(path, "wb") as out:
            out.write(FILES[name])
        os.chmod(path, mode)
        os.utime(path, (mtime, mtime))


def zip_folder(script, folder, target, epoch=EPOCH):
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    subprocess.run([sys.executable, script, folder, target], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    with open(target, "rb") as made:
        return made.read()


def main(script):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        names = sorted(FILES)
        make_folder(os.path.join(work, "a"), names, 1_000_000_000, 0o644)
        # Another clone: made in the other order, at another time, another umask.
        make_folder(os.path.join(work, "b"), names[::-1], 1_700_000_000, 0o755)
        for out in ("out-a", "out-b", "out-c"):
            os.makedirs(os.path.join(work, out))
        first = zip_folder(script, os.path.join(work, "a"), os.path.join(work, "out-a", "page.zip"))
        second = zip_folder(script, os.path.join(work, "b"), os.path.join(work, "out-b", "page.zip"))
        if first != second:
            failures.append("the same files in two folders gave zips of different bytes")

        with zipfile.ZipFile(os.path.join(work, "out-a", "page.zip")) as archive:
            entries = archive.infolist()
            listed = [entry.filename for entry in entries]
            expected = [f"page/{name}" for name in names]
            if listed != expected:
                failures.append(f"entries {listed}, expected {expected} in order")
            for entry in entries:
                name = entry.filename.split("/", 1)[1]
                if archive.read(entry) != FILES[name]:
                    failures.append(f"{name} changed in the zip")
                if entry.date_time != (2026, 1, 1, 0, 0, 0):
                    failures.append(f"{name} carries {entry.date_time}, not the commit's time")
                if (entry.external_attr >> 16) & 0o777 != 0o644:
                    failures.append(f"{name} has mode {oct((entry.external_attr >> 16) & 0o777)}")
                if entry.extra:
                    failures.append(f"{name} carries extra fields")

        # Another commit's time is another zip.
        other = zip_folder(script, os.path.join(work, "a"), os.path.join(work, "out-c", "page.zip"),
                           epoch=EPOCH + 86400)
        if other == first:
            failures.append("a zip of another commit's time was the same bytes")

        # A folder without the page is refused, not zipped.
        os.makedirs(os.path.join(work, "empty"))
        refused = subprocess.run([sys.executable, script, os.path.join(work, "empty"),
                                  os.path.join(work, "empty.zip")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if refused.returncode == 0 or os.path.exists(os.path.join(work, "empty.zip")):
            failures.append("a folder without index.html was zipped")

    for failure in failures:
        print(f"web_zip: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
