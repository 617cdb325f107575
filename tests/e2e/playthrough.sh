#!/usr/bin/env bash
# The game played as a player plays it: the splash, the main menu, start to the level select, a
# click on the first level's star, the zoom into level 0, the level won with its recorded solution
# (tests/levels/easy1.txt) given as real mouse input, the flight back to the level select with the
# second star unlocked, and quit by holding Q. Each stage is checked by a few regions of its
# screenshot; the screenshots are kept in the folder printed at the end. Arguments: the game binary
# and the repository root; runs in the data folder.
set -u
game=$1
root=$2
source "$root/tests/e2e/lib/session.sh"

use_screenshots playthrough

# The mean of one colour channel (0 to 255) of a rectangle x y w h of a picture file.
channel() {  # file channel(R|G|B) x y w h
  convert "$1" -crop "$5x$6+$3+$4" +repage -channel "$2" -separate -format '%[fx:int(mean*255)]' \
    info:
}

# Where the level select's camera shows the stars of levels 0 and 1, and where level 0 shows its
# star, its emitter and its outline (from data/Levels/level_select_stars.txt and
# data/Levels/easy1/, seen by the cameras of the level select and of level play).
star0=(79 458 20 20)
star1=(213 423 20 20)
star0_halo=(69 448 40 40)

# A dark sky with the first star lit, and nothing yet where the second one will be.
is_first_level_select() {
  [ "$(brightness "$1" 0 0 800 300)" -lt 60 ] && [ "$(brightness "$1" "${star0[@]}")" -gt 90 ] &&
    [ "$(brightness "$1" "${star1[@]}")" -lt 40 ]
}
# Level 0 at its start: the red star below the stream at (581, 459), the emitter's glow at
# (255, 300), a dark sky above them.
is_level0() {
  [ "$(channel "$1" R 573 451 16 16)" -gt 80 ] &&
    [ "$(channel "$1" R 573 451 16 16)" -gt $(( $(channel "$1" G 573 451 16 16) + 30 )) ] &&
    [ "$(brightness "$1" 240 290 30 20)" -gt 90 ] && [ "$(brightness "$1" 0 0 800 100)" -lt 40 ]
}
# The outline full: the finish burst about its centre (400, 196) lights the region around it.
is_burst() { [ "$(brightness "$1" 340 140 120 110)" -gt 45 ]; }
is_burst_or_after() { is_burst "$1" || is_unlocked "$1"; }
# Back on the level select at home: the first star done (blue), the second one shown.
is_unlocked() {
  [ "$(brightness "$1" 0 0 800 300)" -lt 60 ] && [ "$(brightness "$1" "${star1[@]}")" -gt 40 ] &&
    [ "$(channel "$1" B "${star0_halo[@]}")" -gt $(( $(channel "$1" R "${star0_halo[@]}") + 20 )) ]
}

# Plays a recorded solution ("TIME ACTION ARGS" lines in picture pixels) as mouse input, each
# action at its time after the level's first frame, or later: the game picks a star where the
# pointer is when its frame sees the press, so a press is held a few frames before the pointer
# moves on, and the pointer rests a few frames before the release.
cursor_x=400 cursor_y=300
play_solution() {  # file start_ms
  local file=$1 start=$2 time verb x y seconds
  while read -r time verb x y seconds _; do
    [[ "$time" =~ ^[0-9.]+$ ]] || continue
    local due=$(( start + $(awk -v t="$time" 'BEGIN {printf "%d", t * 1000}') ))
    while [ "$(now_ms)" -lt "$due" ]; do sleep 0.01; done
    case $verb in
      press) cursor_x=$x cursor_y=$y; point_at "$x" "$y"; sleep 0.15; xdotool mousedown 1; sleep 0.2 ;;
      release) sleep 0.2; xdotool mouseup 1 ;;
      move) cursor_x=$x cursor_y=$y; point_at "$x" "$y" ;;
      click) cursor_x=$x cursor_y=$y; click_at "$x" "$y" ;;
      rightclick)
        cursor_x=$x cursor_y=$y; point_at "$x" "$y"; sleep 0.15
        xdotool mousedown 3; sleep 0.15; xdotool mouseup 3 ;;
      drag)
        local steps=10 i
        for i in $(seq $steps); do
          point_at $(( cursor_x + (x - cursor_x) * i / steps )) $(( cursor_y + (y - cursor_y) * i / steps ))
          sleep "$(awk -v s="$seconds" -v n=$steps 'BEGIN {print s / n}')"
        done
        cursor_x=$x cursor_y=$y ;;
    esac
  done <"$file"
}

start_game
step 01-splash is_splash 10
press_key Escape
step 02-main-menu is_main_menu 10
click_at 104 416
step 03-level-select is_first_level_select 20

click_at $(( star0[0] + 10 )) $(( star0[1] + 10 ))
step 04-level0 is_level0 20
start=$(now_ms)
play_solution "$root/tests/levels/easy1.txt" "$start"
shoot "$shots/05-star-dragged.png"
# The burst lasts a few seconds; a slow build or a busy machine may first be seen after it, back
# on the level select with the level done, which the next step checks.
step 06-outline-full is_burst_or_after 40
step 07-star1-unlocked is_unlocked 30

# Q held quits from every screen.
start=$(now_ms)
xdotool keydown q
sleep 0.3
xdotool keyup q
expect_clean_exit "holding Q" "$start" 3000
echo "screenshots: $shots"
