#!/usr/bin/env bash
# Every way through the menus that replaces the buttons or resets the device, as a player clicks
# them: the main menu's full-screen button before the first start (windowed), controls and back,
# credits and back; start, the first level; Escape to the pause menu, controls and back, credits
# and back, Escape to the level again; F (full screen again) during the level, which must go on
# drawing (two screenshots a second apart differ where the stream flows); and Q, which must end
# the game with status 0. The screenshots are kept in the folder printed at the end. Arguments:
# the game binary and the repository root; runs in the data folder.
set -u
game=$1
root=$2
source "$root/tests/e2e/lib/session.sh"

use_screenshots menus

# Client points of the buttons (their centres), from the menus' button tables.
start=(104 416) controls=(252 416) credits=(548 416) full_screen=(696 416)
controls_back=(714 581) main_credits_back=(214 574) pause_credits_back=(164 574)
star0=(89 468)

# Level 0 being played: the emitter's glow at (255, 300) under a dark sky (the camera's slide
# at the level's start moves the rest).
is_level0() {
  [ "$(brightness "$1" 240 290 30 20)" -gt 90 ] && [ "$(brightness "$1" 0 0 800 100)" -lt 40 ]
}

# Two screenshots a second apart: more than 50 pixels differ by more than a tenth (the stream's
# particles move; a picture that is no longer drawn stands still).
expect_drawing() {  # name
  shoot "$shots/$1-a.png"
  sleep 1
  shoot "$shots/$1-b.png"
  local changed
  changed=$(compare -metric AE -fuzz 10% "$shots/$1-a.png" "$shots/$1-b.png" null: 2>&1)
  [ "${changed%% *}" -gt 50 ] 2>/dev/null ||
    fail "$1: the picture stands still ($changed pixels changed; see $shots/$1-*.png)"
  echo "ok: $1 ($changed pixels changed in a second)"
}

start_game
step 01-splash is_splash 10
press_key Escape
step 02-main-menu is_main_menu 10

# The full-screen button before the level select was ever loaded: windowed.
click_at "${full_screen[@]}"
expect_windowed
step 03-windowed-main-menu is_main_menu 10

click_at "${controls[@]}"
step 04-controls is_controls 10
click_at "${controls_back[@]}"
step 05-main-menu is_main_menu 10
click_at "${credits[@]}"
step 06-credits is_credits 10
click_at "${main_credits_back[@]}"
step 07-main-menu is_main_menu 10

click_at "${start[@]}"
step 08-level-select is_level_select 20
click_at "${star0[@]}"
step 09-level0 is_level0 30

press_key Escape
step 10-pause is_pause 10
click_at "${controls[@]}"
step 11-controls-from-pause is_controls 10
click_at "${controls_back[@]}"
step 12-pause is_pause 10
click_at "${credits[@]}"
step 13-credits-from-pause is_credits 10
click_at "${pause_credits_back[@]}"
step 14-pause is_pause 10
press_key Escape
step 15-level0 is_level0 10

# F: full screen again, a device reset during the level.
press_key f
step 16-level0-full-screen is_level0 10
expect_drawing 17-level0-drawing
expect_full_screen

begin=$(now_ms)
xdotool keydown q
sleep 0.3
xdotool keyup q
expect_clean_exit "holding Q" "$begin" 3000
echo "screenshots: $shots"
