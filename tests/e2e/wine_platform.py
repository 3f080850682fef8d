"""Tarvex.exe under Wine, driven in the case's X server as the Linux program is.

Wine runs in a prefix of the end-to-end cases' own (TARVEX_E2E_WINEPREFIX, by
default wine-e2e beside the bin folder), started afresh for each case, because its
desktop binds to the X display of the first program started. So one case at a time
uses the prefix. Windows are found by the UTF-8 names their frames show, as on
Linux (tarvex_e2e.windows_named; Wine gives X no other name of a Chinese caption); what a
person reads and where it sits comes from the window probe (window-probe.exe,
built with the Windows programs), which runs in the same prefix for the whole case
and answers a request for all visible windows on each line it reads.

Every text the probe reads carries the characters the font it is drawn with has
no glyph for; a case fails as soon as a window it reads shows one (a person
would see an empty box), and a window it photographs must have had its fonts
checked. The prefix is made under the Chinese locale the cases run in, as a
Chinese Windows is installed: Wine stores the system's menu and message fonts
with the character set of the locale the prefix was made under, and a prefix
made under C keeps ANSI fonts, in which Chinese can come out as boxes.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import time

from tarvex_e2e import (DEADLINE, STATE_CHECKED, STATE_FOCUSED, CaseFailure, check, poll, run,
                        windows_named)


def windows_path(path):
    """The path a Windows program under Wine is given for a file of this machine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Probe:
    """The window probe, kept running: one line asked, one line of JSON answered."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        self.buffer = b""
        self._line()  # it answers once on starting

    def windows(self):
        """Every visible top-level window as the probe prints it."""
        try:
            self.process.stdin.write(b"\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            raise CaseFailure("the window probe ended")
        return json.loads(self._line())

    def _line(self):
        deadline = time.monotonic() + DEADLINE
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise CaseFailure(f"the window probe gave no answer within {DEADLINE:g} s")
            chunk = os.read(self.process.stdout.fileno(), 1 << 16)
            if not chunk:
                raise CaseFailure("the window probe ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8")

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait(timeout=5)


# --- the probe's windows as a tree like the accessibility tree ----------------------

def _control(data):
    role = data["role"]
    return {"key": data["hwnd"], "role": role,
            # An edit's name in the accessibility tree is not its contents.
            "name": "" if role == "text" else data["name"], "text": data["name"],
            "rect": data["rect"], "checked": data.get("checked", False),
            "focused": data["focused"],
            "children": [_control(child) for child in data["children"]]}


def _boxes(data):
    """What of the window a person would see as empty boxes: one line for each
    text drawn with a font that has no glyph for some of its characters."""
    found = []
    texts = [("menu item", item) for item in data.get("menu") or []]
    pending = list(data["children"])
    while pending:
        node = pending.pop(0)
        texts.append((node["role"], node))
        pending.extend(node["children"])
    for role, node in texts:
        if node.get("missing_glyphs"):
            found.append(f"{data['name']!r}: the {role} {node['name']!r} is drawn in "
                         f"{node['font']!r} (character set {node['charset']}), which has no glyph "
                         f"for {node['missing_glyphs']!r}")
    return found


def _window(data):
    node = _control(data)
    node["client"] = data["client"]
    items = data.get("menu") or []
    if items:
        hwnd = data["hwnd"]
        bar = {"key": ("menu bar", hwnd), "role": "menu bar", "name": "", "text": "",
               "rect": _around([item["rect"] for item in items]), "checked": False,
               "focused": False,
               "children": [{"key": ("menu item", hwnd, i), "role": "menu item",
                             "name": item["name"], "text": item["name"], "rect": item["rect"],
                             "checked": False, "focused": False, "children": []}
                            for i, item in enumerate(items)]}
        node["children"].insert(0, bar)
    return node


def _around(rects):
    left = min(r[0] for r in rects)
    top = min(r[1] for r in rects)
    right = max(r[0] + r[2] for r in rects)
    bottom = max(r[1] + r[3] for r in rects)
    return [left, top, right - left, bottom - top]


def _walk(nodes):
    for node in nodes:
        yield node
        yield from _walk(node["children"])


_STATES = {STATE_CHECKED: "checked", STATE_FOCUSED: "focused"}


class WineNode:
    """One window, control or menu item, read again by the probe on every question."""

    def __init__(self, platform, data):
        self.platform, self.key = platform, data["key"]
        self.role, self.name = data["role"], data["name"]

    def _now(self):
        for node in _walk(self.platform.tree()):
            if node["key"] == self.key:
                return node
        raise CaseFailure(f"the {self.role} {self.name!r} is gone")

    def children(self):
        return [WineNode(self.platform, child) for child in self._now()["children"]]

    def descendants(self):
        return [WineNode(self.platform, node) for node in _walk(self._now()["children"])]

    def find(self, role, name=None):
        return [node for node in self.descendants()
                if node.role == role and (name is None or node.name == name)]

    def text(self):
        return self._now()["text"]

    def extents(self):
        return tuple(self._now()["rect"])

    def has_state(self, bit):
        return bool(self._now()[_STATES[bit]])

    def centre(self):
        left, top, width, height = self.extents()
        return left + width // 2, top + height // 2


# --- the platform -----------------------------------------------------------------

def _tool(name, *fallbacks):
    return shutil.which(name) or next((f for f in fallbacks if os.path.exists(f)), name)


# How the prefix is made; a prefix whose stamp names another recipe (made by
# an older version of these scripts) is made again.
PREFIX_RECIPE = ("tarvex e2e prefix 2: 64-bit, wineboot --init under LANG=zh_CN.UTF-8 "
                 "(menu and message fonts in GB2312, locale zh-CN)\n")


class WinePlatform:
    program = "Tarvex.exe"
    # What Wine's message boxes say on their button in a Chinese session.
    ok_caption = "确定"

    def __init__(self, bin_dir):
        self.bin_dir = bin_dir
        self.wine = os.environ.get("TARVEX_WINE") or _tool("wine")
        self.wineserver = (os.environ.get("TARVEX_WINESERVER")
                           or _tool("wineserver", "/usr/lib/wine/wineserver"))
        prefix = (os.environ.get("TARVEX_E2E_WINEPREFIX")
                  or os.path.join(os.path.dirname(bin_dir), "wine-e2e"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        # Without a Chinese locale Wine draws every Chinese character as a box.
        env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                   LANG="zh_CN.UTF-8")
        self.env = env
        self.probe = None
        self.glyphs_checked = set()

    def prepare_prefix(self):
        """Makes the prefix afresh unless it was made by today's recipe."""
        prefix = self.env["WINEPREFIX"]
        stamp = os.path.join(prefix, "tarvex-prefix-recipe")
        try:
            with open(stamp, encoding="utf-8") as f:
                if f.read() == PREFIX_RECIPE:
                    return False
        except FileNotFoundError:
            pass
        subprocess.run([self.wineserver, "-k"], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        # Made away from any display: Wine's desktop binds to the first it meets.
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["WINEARCH"] = "win64"
        run([self.wine, "wineboot", "--init"], timeout=600, env=env)
        subprocess.run([self.wineserver, "-w"], env=env, timeout=120, check=False)
        with open(stamp, "w", encoding="utf-8") as f:
            f.write(PREFIX_RECIPE)
        return True

    def start(self, session):
        self.prepare_prefix()
        run([self.wine, "wineboot", "--init"], timeout=180, env=self.env)
        self.probe = Probe([self.wine, os.path.join(self.bin_dir, "window-probe.exe"), "--serve"],
                           self.env)

    def stop(self):
        if self.probe is not None:
            self.probe.close()
            self.probe = None
        # Ends every program of the prefix and its desktop, which belongs to this display.
        subprocess.run([self.wineserver, "-k"], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def launch(self, path, cwd, log, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.Popen([self.wine, path], cwd=cwd, env=env, stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL, start_new_session=True)

    def native_path(self, path):
        """The path as Tarvex.exe names it."""
        return windows_path(path)

    def jet_user(self, database):
        """Another Windows program holding the database through Jet, in the same
        prefix (jet-user-standin.exe of the build's engine tests), until its input
        ends. It prints "held" once it does."""
        standin = os.path.join(os.path.dirname(self.bin_dir), "jet", "tests", "jet-user-standin.exe")
        return subprocess.Popen([self.wine, standin, "hold", windows_path(database)], env=self.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                start_new_session=True)

    def jet(self, *args):
        """Runs tarvex-jet.exe; a path of this machine is handed over as Wine names it."""
        args = [windows_path(a) if a.startswith("/") else a for a in args]
        return run([self.wine, os.path.join(self.bin_dir, "tarvex-jet.exe"), *args],
                   timeout=60, env=self.env)

    def tree(self):
        windows = self.probe.windows()
        boxes = [line for data in windows for line in _boxes(data)]
        if boxes:
            raise CaseFailure("texts drawn without their glyphs:\n  " + "\n  ".join(boxes))
        self.glyphs_checked = {data["hwnd"] for data in windows if data.get("glyphs_checked")}
        return [_window(data) for data in windows]

    def check_drawn(self, window):
        """The window's texts were all checked for their glyphs (by tree())."""
        self.tree()
        check(window.node.key in self.glyphs_checked,
              f"the fonts of {window.title!r} could not be checked for their glyphs")

    def top_level(self, title):
        def probe():
            found = [node for node in self.tree() if node["name"] == title]
            return WineNode(self, found[0]) if found else None
        return poll(probe, f"window {title!r} in the probe's answer")

    def window_rect(self, window):
        return window.node.extents()

    def client_origin(self, window):
        for node in self.tree():
            if node["key"] == window.node.key:
                return tuple(node["client"][:2])
        raise CaseFailure(f"window {window.title!r} is gone")

    def visible_windows(self, title):
        return windows_named(title)


if __name__ == "__main__":
    # wine_platform.py --prepare-prefix: makes the cases' prefix unless it is up to date.
    if sys.argv[1:] != ["--prepare-prefix"] or not os.environ.get("TARVEX_E2E_WINEPREFIX"):
        sys.exit("usage: TARVEX_E2E_WINEPREFIX=PREFIX wine_platform.py --prepare-prefix")
    platform = WinePlatform(os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin"))
    made = platform.prepare_prefix()
    print(f"e2e prefix {platform.env['WINEPREFIX']}: {'made afresh' if made else 'up to date'}")
