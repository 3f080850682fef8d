#!/usr/bin/env python3
"""Checks the window probe, through which the cases read Tarvex.exe under Wine, on a
small window whose every text, place and state is known (win32/ProbeTarget.cpp).

Run:  probe_cases.py --bin-dir BUILD/bin --screenshots DIR probe_reads_the_window
"""

import sys

from cases import controls
from tarvex_e2e import (STATE_CHECKED, STATE_FOCUSED, check, check_equal, keys,
                        message_box, poll, run_cases, type_text)

TITLE = "探针目标"
CONTROLS = [
    ("text", "", 150, 16, 100, 22),
    ("label", "门卡起始时间:", 16, 20, 120, 16),
    ("check box", "清空", 16, 56, 120, 18),
    ("push button", "确认", 150, 90, 75, 25),
]


def probe_reads_the_window(t):
    """Texts, places, tick and focus as the window has them, and as they change."""
    app = t.program(database=False).start()
    window = t.wait_window(TITLE, app)
    window.screenshot("probe-target")
    menu = [(node.role, node.name) for node in window.node.descendants()][:3]
    check_equal(menu, [("menu bar", ""), ("menu item", "设置"), ("menu item", "数据库")],
                "the menu bar")
    menu_bar = window.node.find("menu bar")[0]
    check(menu_bar.extents()[1] < window.client_origin()[1],
          f"the menu bar {menu_bar.extents()} is not above the client area")
    check_equal([c for c in controls(window) if c[0] != "menu bar" and c[0] != "menu item"],
                CONTROLS, "the controls")

    edit = window.node.find("text")[0]
    tick = window.node.find("check box", "清空")[0]
    check_equal(edit.text(), "12", "the edit's text")
    check(edit.has_state(STATE_FOCUSED), "the edit has no focus")
    check(tick.has_state(STATE_CHECKED), "the box is not ticked")

    window.click(tick)
    poll(lambda: not tick.has_state(STATE_CHECKED), "the tick to go")
    poll(lambda: tick.has_state(STATE_FOCUSED), "the focus on the clicked box")
    keys("shift+Tab")
    poll(lambda: edit.has_state(STATE_FOCUSED), "the focus back in the edit")
    keys("End", "BackSpace", "BackSpace")
    type_text("34")
    poll(lambda: edit.text() == "34", "the edit to hold 34")

    window.click(window.button("确认"))
    box, text = message_box(t, "提示", app)
    check_equal(text, "完成了", "the message")
    box.screenshot("probe-target-message")
    box.click(box.ok_button())
    t.wait_closed(box)

    window.click(window.node.find("menu item", "数据库")[0])
    box, text = message_box(t, "菜单", app)
    check_equal(text, "第二项", "the message of the menu's second item")
    keys("Escape")
    t.wait_closed(box)

    window.close_by_frame()
    check_equal(app.exit_code(), 0, "exit code")


CASES = {"probe_reads_the_window": probe_reads_the_window}

if __name__ == "__main__":
    sys.exit(run_cases(CASES, program="probe-target.exe", platforms=("wine",)))
