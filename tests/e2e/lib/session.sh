# What the end-to-end tests share: a private X server, the game started and stopped in it, input
# at points of the game's 800 x 600 picture, and screenshots of that picture. Sourced by the tests
# in tests/e2e/ after they set game (the binary) and root (the repository).

skip=77
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit $skip; }
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped"; exit $skip; }

work=$(mktemp -d)
xvfb=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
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
# The test's folder of screenshots, emptied, in shots: E2E_SCREENSHOTS, or the name given under
# build/screenshots.
use_screenshots() {  # name
  shots=${E2E_SCREENSHOTS:-$root/build/screenshots/$1}
  mkdir -p "$shots"
  rm -f "$shots"/*.png
}
# How many times longer than the game's own limits a slower build (the sanitizer's) may take to
# end; a whole number, 1 for the game as it ships.
time_scale=${E2E_TIME_SCALE:-1}

# Starts the game and waits for its window; sets game_pid and window. Job control keeps SIGINT
# as it is for the game (a background job of a plain script would start with SIGINT ignored).
start_game() {
  set -m
  "$game" >"$work/game.log" 2>&1 &
  game_pid=$!
  set +m
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Tessivane$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Tessivane within 30 s"
  xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the window is not shown"
}

# Waits at most the given milliseconds (times the time scale) for the game to end; it must end
# with status 0.
expect_clean_exit() {
  local how=$1 start=$2 limit=$(( ${3:-1000} * time_scale ))
  while kill -0 "$game_pid" 2>/dev/null; do
    [ $(( $(now_ms) - start )) -gt "$limit" ] && fail "still running $limit ms after $how"
    sleep 0.01
  done
  wait "$game_pid"
  local status=$?
  local took=$(( $(now_ms) - start ))
  game_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after $how"
  echo "ok: $how ended the game with status 0 in $took ms"
}

# The window's place and size on the screen: sets win_x, win_y, win_w, win_h.
window_geometry() {
  local info
  info=$(xwininfo -id "$window") || fail "the window is gone"
  win_x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  win_y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  win_w=$(awk '/Width:/ {print $NF}' <<<"$info")
  win_h=$(awk '/Height:/ {print $NF}' <<<"$info")
}

# The full-screen switch done: windowed, an 800 x 600 picture in a window at (500, 100) or past
# it (a window manager may add a frame); full screen, a window as wide as the screen.
# Windowed: an 800 x 600 client area at (508, 131), inside the frame the game allows for at
# (500, 100), or moved just enough to lie on a screen too small for that.
expect_windowed() {
  local screen_w screen_h want_x want_y
  screen_w=$(xwininfo -root | awk '/Width:/ {print $NF}')
  screen_h=$(xwininfo -root | awk '/Height:/ {print $NF}')
  want_x=$(( screen_w - 800 < 508 ? screen_w - 800 : 508 ))
  want_y=$(( screen_h - 600 < 131 ? screen_h - 600 : 131 ))
  for _ in $(seq 40); do window_geometry; [ "$win_w" -eq 800 ] && break; sleep 0.25; done
  [ "$win_w" -eq 800 ] && [ "$win_h" -eq 600 ] || fail "windowed: the window is ${win_w}x${win_h}"
  [ "$win_x" -eq "$want_x" ] && [ "$win_y" -eq "$want_y" ] ||
    fail "windowed: the window stands at $win_x, $win_y, not at $want_x, $want_y"
}
expect_full_screen() {
  local screen_w
  screen_w=$(xwininfo -root | awk '/Width:/ {print $NF}')
  for _ in $(seq 40); do window_geometry; [ "$win_w" -eq "$screen_w" ] && break; sleep 0.25; done
  [ "$win_w" -eq "$screen_w" ] || fail "full screen: the window is ${win_w}x${win_h}"
}

# Where the 800 x 600 picture stands on the screen (the game scales it to fit the window and
# letter-boxes it, as src/platform/Letterbox.h says): sets pic_x, pic_y, pic_w, pic_h.
picture_geometry() {
  window_geometry
  if (( win_w * 600 <= win_h * 800 )); then
    pic_w=$win_w
    pic_h=$(( win_w * 600 / 800 ))
    pic_x=$win_x
    pic_y=$(( win_y + (win_h - pic_h) / 2 ))
  else
    pic_h=$win_h
    pic_w=$(( win_h * 800 / 600 ))
    pic_x=$(( win_x + (win_w - pic_w) / 2 ))
    pic_y=$win_y
  fi
}

# Moves the pointer to a point of the picture (x, y in 0..800, 0..600).
point_at() {
  picture_geometry
  xdotool mousemove $(( pic_x + $1 * pic_w / 800 )) $(( pic_y + $2 * pic_h / 600 ))
}

# A left click at a point of the picture, held for a few frames so that no frame misses it.
click_at() {
  point_at "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

# Presses a key (an X key name) for a few frames.
press_key() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# The picture as the player sees it, scaled back to 800 x 600, into the file given. A busy machine
# now and then fails a capture; another try settles it.
shoot() {
  picture_geometry
  local attempt
  for attempt in 1 2 3; do
    import -window root -crop "${pic_w}x${pic_h}+${pic_x}+${pic_y}" +repage -resize '800x600!' \
      "$1" && return 0
    sleep 0.2
  done
  fail "no screenshot"
}

# The mean brightness (0 to 255) of a rectangle x y w h of a picture file.
brightness() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:int(mean*255)]' info:
}

# How far (0 to 255, mean absolute difference) a rectangle x y w h of a screenshot is from the same
# rectangle of an image file of the game's content.
difference() {
  local shot=$1 image=$2 x=$3 y=$4 w=$5 h=$6
  compare -metric MAE <(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage png:-) \
    <(convert "$image" -crop "${w}x${h}+${x}+${y}" +repage png:-) null: 2>&1 |
    sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' | awk '{printf "%d", $1 * 255}'
}

# The picture matches an image of the game's content where no button covers it (above y = 380;
# the controls and credits screens' back buttons stand at the bottom).
matches() {  # shot image
  [ "$(difference "$1" "$2" 0 0 800 380)" -lt 24 ]
}
# The splash: a light clear colour around the title (it fades to black after two seconds).
is_splash() { [ "$(brightness "$1" 0 0 100 100)" -gt 60 ]; }
is_main_menu() { matches "$1" Models/logo.png; }
is_controls() { matches "$1" Models/controlscreen.png; }
is_credits() { matches "$1" Models/creditscreen.png; }
is_pause() { matches "$1" Models/Pause.png; }
# The level select: a dark sky, with the first level's star lit where the camera sees it.
is_level_select() {
  [ "$(brightness "$1" 0 0 800 300)" -lt 60 ] && [ "$(brightness "$1" 79 458 20 20)" -gt 90 ]
}

# Takes screenshots until the test given (a function of the screenshot's file) passes, for at most
# the given seconds; the last screenshot stays in the file.
wait_for_screen() {
  local file=$1 check=$2 seconds=$3
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  while :; do
    shoot "$file"
    "$check" "$file" && return 0
    [ "$(now_ms)" -gt "$deadline" ] && return 1
    sleep 0.25
  done
}

# One stage of a test: screenshots into $shots/NAME.png until the check passes within the seconds
# given, or the test fails.
step() {  # name check seconds
  wait_for_screen "$shots/$1.png" "$2" "$3" || fail "$1: the screen did not show (see $shots/$1.png)"
  echo "ok: $1"
}
