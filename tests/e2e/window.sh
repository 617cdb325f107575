#!/usr/bin/env bash
# The built game under a private X server: it opens its window "Tessivane" with the star cursor,
# and a close request (a window manager's close button), the window's destruction by another
# client, SIGTERM or SIGINT each end it with exit status 0 within a second. Without a display it
# says so and fails. Arguments: the game binary and the repository root; runs in the data folder.
set -u
game=$1
root=$2
source "$root/tests/e2e/lib/session.sh"

# The window opens first; the rest of start-up (device, content, sounds) follows before the frames
# run, and the second is counted from a running game.
start_running_game() {
  start_game
  sleep 1.5
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended during start-up"
}

# 1. The window opens with the star cursor over it (32 by 32, hot spot at the star's centre).
start_running_game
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
start_running_game
start=$(now_ms)
xdotool windowclose "$window"
expect_clean_exit "the window's destruction" "$start"

# 4. SIGTERM and SIGINT.
for signal in TERM INT; do
  start_running_game
  start=$(now_ms)
  kill -"$signal" "$game_pid"
  expect_clean_exit "SIG$signal" "$start"
done

# 5. No display at all: a clear message and a non-zero status.
env -u DISPLAY timeout 20 "$game" >"$work/nodisplay.log" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "the game reported success without a display"
grep -q "cannot open the game window" "$work/nodisplay.log" ||
  fail "no message without a display: $(cat "$work/nodisplay.log")"
echo "ok: without a display the game says so and exits with status $status"
