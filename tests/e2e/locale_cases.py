#!/usr/bin/env python3
"""Cases about the locale the Linux program is started under (Linux only: Wine
has a prefix of its own for this).

Run:  locale_cases.py --bin-dir BUILD/bin --screenshots DIR CASE
"""

import sys
import tempfile

from cases import CHINESE, close_main_window
from tarvex_e2e import CLEARING_TITLE, MAIN_TITLE, SETTINGS_TITLE, run_cases


def chinese_titles_without_the_locale(t):
    """Started as on a Chinese PC, on a machine that lacks the zh_CN.UTF-8 locale (an
    empty LOCPATH): each dialog is found by the Chinese title its frame shows. The
    program's WM_NAME then holds the title's UTF-8 bytes as Latin-1 characters, so a
    search that reads WM_NAME (xdotool's) misses the dialog on the screen."""
    no_locales = tempfile.mkdtemp(prefix="no-locales-", dir=t.scratch)
    app = t.program().start(extra_env=dict(CHINESE, LOCPATH=no_locales))
    main = t.wait_window(MAIN_TITLE, app)
    for caption, title in (("设置", SETTINGS_TITLE), ("数据库", CLEARING_TITLE)):
        dialog = t.choose(main, caption, title)
        dialog.close_by_frame()
        t.wait_closed(dialog)
    close_main_window(app, main)


CASES = {case.__name__: case for case in [chinese_titles_without_the_locale]}

if __name__ == "__main__":
    sys.exit(run_cases(CASES, platforms=("linux",)))
