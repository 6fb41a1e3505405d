"""Runs the engine on the demo under the X server in $DISPLAY and checks what the window shows.

Without a window manager the engine's window is a direct child of the root window. The check
waits for it to show the demo's first screen at the game's size (800 x 600), then resizes it to
1600 x 1200 at the top-left of the screen, as a user would, and waits for the frame scaled to the
new size: the sky, the grass and the character's face and coat at twice their places. Pixels are
read from the root window, so they are what the X server shows.
"""
import os
import signal
import subprocess
import sys
import time

from Xlib import X, display

SKY, GRASS, SOIL = (72, 122, 201), (67, 130, 62), (89, 100, 69)
FACE, COAT = (250, 220, 190), (200, 60, 90)
# Places in the 800 x 600 screen: the character stands at (280, 200).
POINTS = {"sky left": ((10, 10), SKY), "sky right": ((790, 10), SKY),
          "grass": ((10, 450), GRASS), "face": ((400, 300), FACE), "coat": ((400, 500), COAT)}


def pixel(root, x, y):
    raw = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return raw[2], raw[1], raw[0]  # blue, green, red, unused in a 24-bit visual


def close(a, b, tolerance=16):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def engine_window(d):
    for w in d.screen().root.query_tree().children:
        attrs = w.get_attributes()
        if attrs.map_state == X.IsViewable and attrs.win_class == X.InputOutput:
            return w
    return None


def wait_for(what, test, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = test()
        if found:
            return found
        time.sleep(0.2)
    sys.exit("xvfb_check: timed out waiting for " + what)


def screen_shows(d, scale, where):
    root = d.screen().root
    ox, oy = where
    bad = []
    for name, ((x, y), want) in POINTS.items():
        got = pixel(root, ox + x * scale, oy + y * scale)
        if not close(got, want):
            bad.append(f"{name} at {(x * scale, y * scale)} is {got}, not {want}")
    return bad


def main():
    zorvex, game = sys.argv[1], sys.argv[2]
    engine = subprocess.Popen([zorvex, "--prebuilt", "--frames", "7200", game])
    try:
        d = display.Display()
        win = wait_for("the engine's window", lambda: engine_window(d), 60)
        geo = win.get_geometry()
        if (geo.width, geo.height) != (800, 600):
            sys.exit(f"xvfb_check: window is {geo.width}x{geo.height}, not 800x600")
        where = (geo.x, geo.y)
        wait_for("the first screen at 1:1", lambda: not screen_shows(d, 1, where), 60)

        win.configure(x=0, y=0, width=1600, height=1200)
        d.sync()

        def scaled():
            g = win.get_geometry()
            return (g.width, g.height) == (1600, 1200) and not screen_shows(d, 2, (g.x, g.y))
        end = time.monotonic() + 60
        while not scaled():
            if time.monotonic() > end:
                g = win.get_geometry()
                bad = screen_shows(d, 2, (g.x, g.y))
                sys.exit(f"xvfb_check: window {g.width}x{g.height} at {g.x},{g.y}: " +
                         "; ".join(bad))
            time.sleep(0.2)
        # The corners of the scaled frame sample the picture's corners: the frame fills the
        # window to its last column and row.
        root = d.screen().root
        for x, y, want in ((0, 0, SKY), (1599, 0, SKY), (0, 1199, SOIL), (1599, 1199, SOIL)):
            got = pixel(root, x, y)
            if not close(got, want, 4):
                sys.exit(f"xvfb_check: corner {(x, y)} is {got}, not {want}")
        if engine.poll() is not None:
            sys.exit(f"xvfb_check: the engine ended early with status {engine.returncode}")
    finally:
        if engine.poll() is None:
            engine.send_signal(signal.SIGTERM)
            try:
                engine.wait(30)
            except subprocess.TimeoutExpired:
                engine.kill()
                engine.wait()
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
