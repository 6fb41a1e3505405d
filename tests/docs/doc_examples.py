#!/usr/bin/env python3
"""doc_examples.py DOCS WORK ZVCOM ZVPACK ZVDUMP ZVCG ZORVEX

Runs the examples of every docs/*.md page:
  ```zvs run        a complete script: compiled as main.zvs of a default project and run
                    headless; it must end normally, without an error report
  ```LANG file=NAME written to NAME in the page's game folder, in page order
  ```sh run         a shell step run in the page's game folder with the tools on PATH
Every other block is a fragment and is not run.
"""
import json
import os
import re
import shutil
import subprocess
import sys

docs, work, zvcom, zvpack, zvdump, zvcg, zorvex = map(os.path.abspath, sys.argv[1:8])
FRAMES = "30"
# Seconds per run: an example that hangs (a loop without a wait) fails instead of stalling.
TIMEOUT = int(os.environ.get("ZV_DOCS_TIMEOUT", "60"))
PROJECT = """title_id = docs-example
width = 800
height = 600
sound = 0
script = main.zvs
"""

FENCE = re.compile(r"^```(.*)$")


def blocks(path):
    """(info words, text, line) of every fenced block of a page."""
    out, info, body, start = [], None, [], 0
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            m = FENCE.match(line.rstrip("\n"))
            if m and info is None:
                info, body, start = m.group(1).split(), [], n
            elif m and info is not None:
                out.append((info, "".join(body), start))
                info = None
            elif info is not None:
                body.append(line)
    return out


def run(args, cwd, env=None, shell=False):
    try:
        p = subprocess.run(args, cwd=cwd, env=env, shell=shell, capture_output=True, text=True,
                           timeout=TIMEOUT * 2 if shell else TIMEOUT,
                           executable="/bin/bash" if shell else None)
        return p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired:
        return None, "did not end within the time limit (a loop without a wait?)"


def run_script(name, text, folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "game.zvp"), "w", encoding="utf-8") as f:
        f.write(PROJECT)
    with open(os.path.join(folder, "main.zvs"), "w", encoding="utf-8") as f:
        f.write(text)
    status, out = run([zvcom, "game.zvp"], folder)
    if status != 0:
        return f"{name}: zvcom failed:\n{out}"
    dump = os.path.join(folder, "vars.json")
    status, out = run([zorvex, "--headless", "--prebuilt", "--frames", FRAMES, "--dump-vars",
                       dump, "."], folder)
    if status != 0:
        return f"{name}: the run {'did not end' if status is None else f'ended with status {status}'}:\n{out}"
    with open(dump, encoding="utf-8") as f:
        error = json.load(f)["error"]
    if error is not None:
        return f"{name}: the run reported {error}"
    return None


def main():
    shutil.rmtree(work, ignore_errors=True)
    tools = os.pathsep.join(sorted({os.path.dirname(t) for t in (zvcom, zvpack, zvdump, zvcg,
                                                                   zorvex)}))
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
    failures, checked = [], 0
    for page in sorted(p for p in os.listdir(docs) if p.endswith(".md")):
        game = os.path.join(work, page[:-3])
        os.makedirs(game, exist_ok=True)
        for info, text, line in blocks(os.path.join(docs, page)):
            name = f"docs/{page}:{line}"
            files = [w[5:] for w in info[1:] if w.startswith("file=")]
            if info[:2] == ["zvs", "run"]:
                checked += 1
                err = run_script(name, text, os.path.join(work, f"{page[:-3]}_{line}"))
                if err:
                    failures.append(err)
            elif files:
                target = os.path.normpath(os.path.join(game, files[0]))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8") as f:
                    f.write(text)
            elif info[:2] == ["sh", "run"]:
                checked += 1
                status, out = run("set -euo pipefail\n" + text, game, env=env, shell=True)
                if status != 0:
                    failures.append(f"{name}: the step ended with status {status}:\n{out}")
    for f in failures:
        print(f, file=sys.stderr)
    print(f"docs examples: {checked} checked, {len(failures)} failed")
    return 1 if failures or checked == 0 else 0


sys.exit(main())
