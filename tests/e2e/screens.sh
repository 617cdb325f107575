#!/usr/bin/env bash
# Every screen of the game, as a player moves through them with the mouse and keys: the splash,
# the main menu, the controls and credits screens and back, start to the level select with its
# first star, Escape to the pause menu, back to the main menu, full screen off and on again, and
# quit. Each screen is checked by a few regions of its screenshot; the screenshots are kept in
# the folder printed at the end. Arguments: the game binary and the repository root; runs in the
# data folder.
set -u
game=$1
root=$2
source "$root/tests/e2e/lib/session.sh"

shots=${E2E_SCREENSHOTS:-$root/build/screenshots/screens}
mkdir -p "$shots"

# The picture matches an image of the game's content where no button covers it (above y = 380;
# the controls and credits screens' back buttons stand at the bottom).
matches() {  # shot image
  local d
  d=$(difference "$1" "$2" 0 0 800 380)
  [ "$d" -lt 24 ]
}
is_main_menu() { matches "$1" Models/logo.png; }
is_controls() { matches "$1" Models/controlscreen.png; }
is_credits() { matches "$1" Models/creditscreen.png; }
is_pause() { matches "$1" Models/Pause.png; }
# The splash: a light clear colour around the title (it fades to black after two seconds).
is_splash() { [ "$(brightness "$1" 0 0 100 100)" -gt 60 ]; }
# The level select: a dark sky, with the first level's star lit where the camera sees it.
is_level_select() {
  [ "$(brightness "$1" 0 0 800 300)" -lt 60 ] && [ "$(brightness "$1" 79 458 20 20)" -gt 90 ]
}

step() {  # name check seconds
  wait_for_screen "$shots/$1.png" "$2" "$3" || fail "$1: the screen did not show (see $shots/$1.png)"
  echo "ok: $1"
}

start_game
step 01-splash is_splash 10
press_key Escape
step 02-main-menu is_main_menu 10

click_at 252 416
step 03-controls is_controls 10
click_at 714 581
step 04-main-menu-again is_main_menu 10

click_at 548 416
step 05-credits is_credits 10
click_at 214 574
step 06-main-menu-again is_main_menu 10

click_at 104 416
step 07-level-select is_level_select 20
press_key Escape
step 08-pause is_pause 10
click_at 84 416
step 09-main-menu-from-pause is_main_menu 10

# Full screen off: an 800 x 600 picture in a window at (500, 100); and on again.
click_at 696 416
for _ in $(seq 40); do window_geometry; [ "$win_w" -eq 800 ] && break; sleep 0.25; done
[ "$win_w" -eq 800 ] && [ "$win_h" -eq 600 ] || fail "windowed: the window is ${win_w}x${win_h}"
[ "$win_x" -ge 500 ] && [ "$win_y" -ge 100 ] || fail "windowed: the window stands at $win_x, $win_y"
step 10-windowed is_main_menu 10
click_at 696 416
screen_w=$(xwininfo -root | awk '/Width:/ {print $NF}')
for _ in $(seq 40); do window_geometry; [ "$win_w" -eq "$screen_w" ] && break; sleep 0.25; done
[ "$win_w" -eq "$screen_w" ] || fail "full screen: the window is ${win_w}x${win_h}"
step 11-full-screen is_main_menu 10

start=$(now_ms)
click_at 400 416
expect_clean_exit "the quit button" "$start" 3000
echo "screenshots: $shots"
