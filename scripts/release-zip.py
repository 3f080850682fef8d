#!/usr/bin/env python3
"""release-zip.py ARCHIVE FOLDER: zips the files of FOLDER (no sub-folders) as
the release's Windows archive: members sorted, plain ASCII names, every time
stamp the commit's (SOURCE_DATE_EPOCH), fixed attributes, so that the same
files give the same bytes."""

import os
import sys
import time
import zipfile


def main(archive, folder):
    stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))
    # A zip file holds times from 1980 on, to two seconds.
    date_time = max((1980, 1, 1, 0, 0, 0), tuple(stamp[:5]) + (stamp[5] // 2 * 2,))
    with zipfile.ZipFile(archive, "w") as out:
        for name in sorted(os.listdir(folder)):
            if not name.isascii():
                raise SystemExit(f"release-zip: {name!r}: member names must be ASCII")
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 0  # MS-DOS attributes, as Windows' own unpacker reads them
            info.external_attr = 0x20  # "archive", nothing else
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                out.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main(*sys.argv[1:])
