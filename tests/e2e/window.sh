#!/usr/bin/env bash
# The built game under a private X server: it opens its window "Tessivane" with the star cursor,
# and a close request (a window manager's close button), the window's destruction by another
# client, or SIGTERM each end it with exit status 0 within a second. Without a display it says so
# and fails. Arguments: the game binary and the repository root; runs in the data folder.
set -u
game=$1
root=$2
skip=77
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit $skip; }
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped"; exit $skip; }

work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "${game_pid:-}" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/game.log" ] && sed 's/^/  game: /' "$work/game.log"; exit 1; }

# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts the game and waits for its window; sets game_pid and window.
start_game() {
  "$game" >"$work/game.log" 2>&1 &
  game_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Tessivane$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Tessivane within 30 s"
  xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the window is not shown"
  # The window opens first; the rest of start-up (device, content, sounds) follows before the
  # frames run, and the second is counted from a running game.
  sleep 1.5
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended during start-up"
}

# Waits at most a second for the game to end; it must end with status 0.
expect_clean_exit() {
  local how=$1 start=$2
  while kill -0 "$game_pid" 2>/dev/null; do
    [ $(( $(now_ms) - start )) -gt 1000 ] && fail "still running 1 s after $how"
    sleep 0.01
  done
  wait "$game_pid"
  local status=$?
  local took=$(( $(now_ms) - start ))
  game_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after $how"
  echo "ok: $how ended the game with status 0 in $took ms"
}

# 1. The window opens with the star cursor over it (32 by 32, hot spot at the star's centre).
start_game
xdotool mousemove --window "$window" 400 300
sleep 0.3
cursor=$(/usr/bin/python3 "$root/tests/e2e/xclient.py" cursor)
[ "$cursor" = "32 32 12 12" ] || fail "the cursor over the window is not the star ($cursor)"
echo "ok: window open, star cursor shown"

# 2. A close request, as from a window manager's close button.
start=$(now_ms)
/usr/bin/python3 "$root/tests/e2e/xclient.py" close "$window" || fail "close request not sent"
expect_clean_exit "a close request" "$start"

# 3. The window destroyed by another client.
start_game
start=$(now_ms)
xdotool windowclose "$window"
expect_clean_exit "the window's destruction" "$start"

# 4. SIGTERM.
start_game
start=$(now_ms)
kill -TERM "$game_pid"
expect_clean_exit "SIGTERM" "$start"

# 5. No display at all: a clear message and a non-zero status.
env -u DISPLAY timeout 20 "$game" >"$work/nodisplay.log" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "the game reported success without a display"
grep -q "cannot open the game window" "$work/nodisplay.log" ||
  fail "no message without a display: $(cat "$work/nodisplay.log")"
echo "ok: without a display the game says so and exits with status $status"
