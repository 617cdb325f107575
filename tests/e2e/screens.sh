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

use_screenshots screens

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

# Full screen off: an 800 x 600 picture in a window at (500, 100), its client area at (508, 131)
# inside the frame the game allows for; where that runs off the screen (this one is 1280 pixels
# wide, 28 fewer than it needs) the window moves just enough to lie on it. And on again.
click_at 696 416
expect_windowed
step 10-windowed is_main_menu 10
click_at 696 416
expect_full_screen
step 11-full-screen is_main_menu 10

start=$(now_ms)
click_at 400 416
expect_clean_exit "the quit button" "$start" 3000
echo "screenshots: $shots"
