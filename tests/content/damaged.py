#!/usr/bin/env python3
"""Damaged content: each case copies the content folder to a temporary one, damages one thing in
the copy (a file removed, cut short, replaced by other bytes, or a level that names what it should
not) and runs the level tool there, or the game under a private X server for what only the game
reads (sounds, the main menu). Every run must end by itself, in one of two ways: it plays on (the
level tool runs its seconds out, the game quits with status 0 on Q) or it ends with a message and
a non-zero status. It must never end by a signal or a sanitizer's report, no message may repeat
(each bad file is reported once a run), each damaged file named must be reported, and the run's
resident memory must stay under 1 GB: a watchdog stops a run that passes it.

Usage: damaged.py GAME LEVEL_TOOL REPOSITORY [CASE...]; with case names, only those run. Prints a
line per case and exits 1 when any case failed, 77 when the game cases find no X server to start.
"""

import dataclasses
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path
from typing import Callable, Optional

MEMORY_LIMIT_KB = 1024 * 1024
TOOL_SECONDS = 30  # of game time; the level tool runs them in well under a second
DRAWN_SECONDS = 1  # of game time drawn on the software rasteriser, a few seconds
TOOL_TIMEOUT = 60  # seconds of wall time
GAME_TIMEOUT = 90


# ---------------------------------------------------------------------------------------------
# Fixtures, made here rather than kept as files


def garbage(size: int, seed: int) -> bytes:
    return random.Random(seed).randbytes(size)


def png_chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_claiming(width: int, height: int) -> bytes:
    """A PNG whose header claims the size given, with picture data for the start of one row."""
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    rows = zlib.compress(bytes(1 + 4 * min(width, 256)))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", rows) +
            png_chunk(b"IEND", b""))


def xcf_header(width: int, height: int) -> bytes:
    """The 22 bytes that begin an XCF picture: its magic (version 0), width and height."""
    return b"gimp xcf file\x00" + struct.pack(">II", width, height)


# ---------------------------------------------------------------------------------------------
# Damage, done to the copy of the content folder


def remove(relative: str) -> Callable[[Path], None]:
    def damage(data: Path) -> None:
        target = data / relative
        shutil.rmtree(target) if target.is_dir() else target.unlink()
    return damage


def replace(relative: str, content: Callable[[bytes], bytes]) -> Callable[[Path], None]:
    def damage(data: Path) -> None:
        target = data / relative
        target.write_bytes(content(target.read_bytes() if target.exists() else b""))
    return damage


def add_to_level(relative: str, word: str) -> Callable[[Path], None]:
    return replace(relative, lambda old: old + b"\n" + word.encode() + b"\n")


def self_parent(old: bytes) -> bytes:
    # The model's node, a child of the scene's root, is made a child of itself as well.
    connected = re.sub(rb'C: "OO",(\d+),0\b', rb'\g<0>\n\tC: "OO",\1,\1', old, count=1)
    assert connected != old, "no root connection in the model file"
    return connected


# ---------------------------------------------------------------------------------------------
# The cases

@dataclasses.dataclass
class Case:
    name: str
    damage: Callable[[Path], None]
    # Patterns each of which a message of the run must match (the damaged file's name).
    reported: tuple = ()
    # "tool": the level tool plays LEVEL on the recording device; "drawn": the level tool plays
    # it drawn on the OpenGL device (SDL's offscreen driver), which compiles the shaders into
    # its own; "game": the game to its main menu, then Q.
    run: str = "tool"
    level: int = 0
    # A recorded solution (tests/levels/): the level must then be completed, not only played.
    solution: Optional[str] = None


CASES = [
    # A missing file of each kind.
    Case("missing level file", remove("Levels/easy1_level.txt"), ("easy1_level.txt",)),
    Case("missing object file", remove("Levels/easy1/planet.txt"), ("planet.txt",)),
    Case("missing texture", remove("Textures/star.png"), ("star.png",)),
    Case("missing splash image", remove("brennok.png"), ("brennok.png",)),
    Case("missing pause image", remove("Models/Pause.png"), ("Pause.png",)),
    Case("missing model", remove("Models/planetring.fbx"), ("planetring.fbx",), level=17),
    Case("missing shader", remove("FinalPass.psh"), ("FinalPass.psh",), run="drawn"),
    Case("missing cursor", remove("Cursors/star_cursor_static3.cur"),
         ("star_cursor_static3.cur",)),
    Case("missing font", remove("VeLmArOtInE.ttf"), ("VeLmArOtInE.ttf|font file",)),
    Case("missing sound", remove("twinkle.mp3"), ("twinkle.mp3",), run="game"),
    Case("missing menu image", remove("Models/logo.png"), ("logo.png",), run="game"),
    Case("missing Textures folder", remove("Textures"), ("Textures",)),
    # Files that are not what their names say.
    Case("garbage PNG", replace("Textures/star.png", lambda _: garbage(1500, 1)), ("star.png",)),
    Case("truncated PNG", replace("Textures/glow.png", lambda old: old[:len(old) // 2]),
         ("glow.png",)),
    Case("XCF header named .png", replace("brennok.png", lambda _: xcf_header(60000, 60000)),
         ("brennok.png",)),
    Case("PNG header claiming 20000 x 20000",
         replace("Textures/glow.png", lambda _: png_claiming(20000, 20000)), ("glow.png",)),
    Case("garbage cursor", replace("Cursors/star_cursor.ani", lambda _: garbage(700, 2)),
         ("star_cursor.ani",)),
    Case("garbage music", replace("SpaceThemeLong.mp3", lambda _: garbage(4000, 3)),
         ("SpaceThemeLong.mp3",), run="game"),
    Case("shader with a 60 KB block comment",
         replace("FinalPass.psh", lambda old: b"/*" + b"*" * 60000 + b"*/\n" + old),
         run="drawn"),
    Case("shader with a 30 KB line comment",
         replace("FinalPass.psh", lambda old: b"//" + b"-" * 30000 + b"\n" + old),
         run="drawn"),
    Case("model node that is its own parent", replace("Models/planetring.fbx", self_parent),
         ("planetring.fbx",), level=17),
    # Level files that name what they should not.
    Case("level with two star objects",
         add_to_level("Levels/easy1_level.txt", "Levels\\easy1\\stars.txt")),
    Case("object path naming the zero device", add_to_level("Levels/easy1_level.txt", "/dev/zero")),
    Case("level file with a byte-order mark",
         replace("Levels/easy1_level.txt", lambda old: b"\xef\xbb\xbf" + old),
         solution="easy1.txt"),
]


# ---------------------------------------------------------------------------------------------
# Running


@dataclasses.dataclass
class Outcome:
    status: Optional[int] = None  # exit status, or minus the signal
    peak_kb: int = 0
    over_memory: bool = False
    timed_out: bool = False
    stdout: str = ""
    stderr: str = ""


def resident_kb(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def watch(process: subprocess.Popen, timeout: float, while_running=None) -> Outcome:
    """Waits for the process to end, stopping it past the memory limit or the timeout; the
    callback (if any) drives it meanwhile and is called with the process once."""
    outcome = Outcome()
    deadline = time.monotonic() + timeout
    driver = while_running(process) if while_running else None
    while True:
        if driver is not None:
            try:
                next(driver)
            except StopIteration:
                driver = None
        pid, wait_status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            break
        if resident_kb(process.pid) > MEMORY_LIMIT_KB:
            outcome.over_memory = True
            process.kill()
        elif time.monotonic() > deadline:
            outcome.timed_out = True
            process.kill()
        time.sleep(0.02)
    process.returncode = os.waitstatus_to_exitcode(wait_status)
    outcome.status = process.returncode
    outcome.peak_kb = usage.ru_maxrss
    return outcome


def run_tool(tool: str, data: Path, case: Case, solutions: Path, out, err) -> Outcome:
    command = [tool, str(case.level), "--seconds",
               str(DRAWN_SECONDS if case.run == "drawn" else TOOL_SECONDS)]
    if case.run == "drawn":
        command.append("--render")
    if case.solution:
        command.insert(2, str(solutions / case.solution))
    process = subprocess.Popen(command, cwd=data, stdout=out, stderr=err)
    return watch(process, TOOL_TIMEOUT)


def hold_key(display: dict, key: str, seconds: float = 0.15):
    subprocess.run(["xdotool", "keydown", key], env=display, check=False)
    time.sleep(seconds)
    subprocess.run(["xdotool", "keyup", key], env=display, check=False)


def run_game(game: str, data: Path, display: dict, out, err) -> Outcome:
    """The game to its main menu (Escape on the splash) and out again (Q held)."""
    def drive(process):
        window_deadline = time.monotonic() + 30
        while time.monotonic() < window_deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^Tessivane$"], env=display,
                                   capture_output=True, check=False)
            if found.stdout.strip():
                break
            yield
        for pause, key in ((3, "Escape"), (3, "q")):
            until = time.monotonic() + pause
            while time.monotonic() < until:
                yield
            hold_key(display, key, 0.3 if key == "q" else 0.15)
    process = subprocess.Popen([game], cwd=data, stdout=out, stderr=err, env=display)
    return watch(process, GAME_TIMEOUT, drive)


def verdict(case: Case, outcome: Outcome) -> list:
    """What is wrong with the run; nothing when it passed."""
    problems = []
    messages = [line for line in outcome.stderr.splitlines()
                if line.strip() and not line.startswith("ALSA lib")]
    if outcome.over_memory:
        problems.append(f"stopped past {MEMORY_LIMIT_KB // 1024} MB of memory")
    elif outcome.timed_out:
        problems.append("did not end by itself")
    elif outcome.status < 0:
        problems.append(f"ended by signal {signal.Signals(-outcome.status).name}")
    if outcome.peak_kb > MEMORY_LIMIT_KB and not outcome.over_memory:
        problems.append(f"peak memory {outcome.peak_kb // 1024} MB")
    if any(re.search(r"Sanitizer|runtime error:", line) for line in messages):
        problems.append("a sanitizer report")
    if not problems:
        # The level tool tells how its run ended: completed (an empty level is won at once) or
        # not won within its seconds.
        played_on = (outcome.status == 0 if case.run == "game" else
                     outcome.status in (0, 1) and
                     re.search(r"^(completed at|not won within)", outcome.stdout, re.M))
        if case.solution and outcome.status != 0:
            problems.append(f"the level was not completed with its solution (status "
                            f"{outcome.status})")
        elif not played_on and (outcome.status == 0 or not messages):
            problems.append(f"status {outcome.status} without a message")
    repeated = sorted({line for line in messages if messages.count(line) > 1})
    if repeated:
        problems.append(f"message repeated: {repeated[0]!r}")
    for pattern in case.reported:
        if not any(re.search(pattern, line) for line in messages):
            problems.append(f"no message names {pattern}")
    return problems


def start_x_server(folder: Path):
    """A private X server on a free display; its process and the environment that uses it."""
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        return None, None
    number_file = folder / "display"
    with open(number_file, "w") as out:
        server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp"], stdout=out, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if number_file.read_text().strip():
            break
        time.sleep(0.05)
    number = number_file.read_text().strip()
    if not number:
        server.kill()
        return None, None
    display = dict(os.environ, DISPLAY=f":{number.splitlines()[0]}")
    display.pop("SDL_VIDEODRIVER", None)
    display.pop("WAYLAND_DISPLAY", None)
    return server, display


def main() -> int:
    if len(sys.argv) < 4:
        print("usage: damaged.py GAME LEVEL_TOOL REPOSITORY [CASE...]", file=sys.stderr)
        return 2
    game, tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = Path(sys.argv[3]).resolve()
    chosen = [case for case in CASES if len(sys.argv) == 4 or case.name in sys.argv[4:]]
    # A run stopped past the memory limit needs no core file.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    failed = 0
    with tempfile.TemporaryDirectory(prefix="tessivane-damaged-") as work:
        work = Path(work)
        server, display = None, None
        if any(case.run == "game" for case in chosen):
            server, display = start_x_server(work)
            if server is None:
                print("no X server (Xvfb and xdotool are needed): skipped")
                return 77
        try:
            for case in chosen:
                data = work / "data"
                shutil.copytree(root / "data", data, symlinks=True)
                case.damage(data)
                with open(work / "out", "w+") as out, open(work / "err", "w+") as err:
                    start = time.monotonic()
                    if case.run == "game":
                        outcome = run_game(game, data, display, out, err)
                    else:
                        outcome = run_tool(tool, data, case, root / "tests/levels", out, err)
                    took = time.monotonic() - start
                    out.seek(0)
                    err.seek(0)
                    outcome.stdout, outcome.stderr = out.read(), err.read()
                problems = verdict(case, outcome)
                shutil.rmtree(data)
                summary = (f"status {outcome.status}, {outcome.peak_kb // 1024} MB, "
                           f"{took:.1f} s")
                if problems:
                    failed += 1
                    print(f"FAIL: {case.name} ({summary}): {'; '.join(problems)}")
                    for line in outcome.stderr.splitlines()[-8:]:
                        print(f"  stderr: {line[:200]}")
                else:
                    print(f"ok: {case.name} ({summary})")
                sys.stdout.flush()
        finally:
            if server is not None:
                server.kill()
                server.wait()
    print(f"{len(chosen) - failed} of {len(chosen)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
