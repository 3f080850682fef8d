#!/usr/bin/env python3
"""The Windows release archive as a hotel gets it: its members, its guide, and its
Tarvex.exe started under Wine beside a sample Client.mdb made by its own
tarvex-jet.exe, showing its main window with both commands drawn.

Run:  TARVEX_RELEASE_ZIP=ZIP release_cases.py --platform wine --bin-dir BUILD/bin \
          --screenshots DIR release_zip_starts
(BUILD/bin holds the window probe; the programs come from the archive.)
"""

import os
import sys
import zipfile

from tarvex_e2e import MAIN_TITLE, check, check_equal, run, run_cases

MEMBERS = ["README-zh-en.txt", "Tarvex.exe", "tarvex-jet.exe"]


def release_zip_starts(t):
    """The zip holds the two programs and the guide; its Tarvex.exe starts."""
    archive = os.environ.get("TARVEX_RELEASE_ZIP")
    check(archive and os.path.isfile(archive), f"no release archive: TARVEX_RELEASE_ZIP={archive!r}")
    with zipfile.ZipFile(archive) as z:
        check_equal(sorted(z.namelist()), MEMBERS, "the archive's members")
        guide = z.read("README-zh-en.txt")
        app = t.program(database=False)
        z.extractall(app.folder)
    check(guide.startswith(b"\xef\xbb\xbf"), "the guide has no byte order mark")
    check(b"\n" not in guide.replace(b"\r\n", b""), "the guide has a line end that is not CRLF")
    text = guide.decode("utf-8-sig")
    for needed in ("安装说明", "certutil -hashfile", "tarvex-jet.exe undo Client.mdb",
                   "tarvex-jet.exe info Client.mdb", "tarvex-jet.exe check Client.mdb", "tarvex-jet.exe repair Client.mdb", "Client.mdb-undo",
                   "DebugView"):
        check(needed in text, f"the guide does not mention {needed!r}")

    platform = t.platform
    jet = os.path.join(app.folder, "tarvex-jet.exe")
    run([platform.wine, jet, "create-sample", "Client.mdb"], timeout=60, env=platform.env, cwd=app.folder)
    app.start()
    main = t.wait_window(MAIN_TITLE, app)
    menu = [item.name for item in main.node.find("menu item")]
    check_equal(menu, ["设置", "数据库"], "the main window's commands")
    main.screenshot("main-window")
    main.close_by_frame()
    check_equal(app.exit_code(), 0, "exit code after closing the main window")


CASES = {"release_zip_starts": release_zip_starts}

if __name__ == "__main__":
    sys.exit(run_cases(CASES, platforms=("wine",)))
