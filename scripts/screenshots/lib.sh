# scripts/screenshots/lib.sh: what the programs' screenshot runs share.
# Sourced by each run, which sets OUT (the folder of its pictures) first.
# Every step is checked: the expected window is up, has the focus, and a
# pixel or colour test holds for the step's point; a failed check ends the
# run with a message naming the step.

WINDOW_TIMEOUT=${WINDOW_TIMEOUT:-60}
STEP_FAILED=0

fail() {
  echo "screenshots: $*" >&2
  exit 1
}

# wait_window TITLE: the id of the visible window of exactly this title
# (an extended regular expression), waiting for it to appear.
wait_window() {
  local title=$1 i id
  for i in $(seq 1 $((WINDOW_TIMEOUT * 10))); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | tail -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# gone TITLE: waits until no visible window has this title.
gone() {
  local i
  for i in $(seq 1 $((WINDOW_TIMEOUT * 10))); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# step NN-name TITLE: waits for the window, checks it is the one with the
# focus (the window on top takes it), lets it paint, saves its picture as
# $OUT/NN-name.png and prints the window id.
step() {
  local name=$1 title=$2 id focus i
  id=$(wait_window "$title") || fail "$name: no window \"$title\""
  for i in $(seq 1 50); do
    focus=$(xdotool getwindowfocus 2>/dev/null)
    [ "$focus" = "$id" ] && break
    xdotool windowfocus "$id" 2>/dev/null
    sleep 0.1
  done
  [ "$focus" = "$id" ] || fail "$name: \"$title\" is not the window on top"
  sleep 0.6
  import -window "$id" "$OUT/$name.png" || fail "$name: no picture"
  echo "$id"
}

# snap NN-name ID: the window's picture again, after the step's input.
snap() {
  sleep 0.4
  import -window "$2" "$OUT/$1.png" || fail "$1: no picture"
}

# has_colour NN-name COLOUR: the picture holds pixels of that colour
# (within 6%).
has_colour() {
  local n
  n=$(convert "$OUT/$1.png" -alpha off -fuzz 6% -fill black +opaque "$2" -fill white -opaque "$2" \
      -format "%[fx:int(mean*w*h)]" info:)
  [ "${n:-0}" -gt 0 ] || fail "$1: no pixel of colour $2"
}

# pixel_is NN-name X Y COLOUR: the pixel at X,Y has that colour (within 6%).
pixel_is() {
  local d
  d=$(convert "$OUT/$1.png" -alpha off -crop "1x1+$2+$3" +repage -fuzz 6% -fill white -opaque "$4" -fill black +opaque white \
      -format "%[fx:mean]" info:)
  [ "$d" = "1" ] || fail "$1: pixel $2,$3 is not $4"
}

# has_content NN-name WxH+X+Y: the region is not blank (it holds text or
# pictures: its darkest pixel is dark).
has_content() {
  local m
  m=$(convert "$OUT/$1.png" -alpha off -crop "$2" +repage -colorspace gray -format "%[fx:minima]" info:)
  awk -v m="$m" 'BEGIN { exit !(m < 0.5) }' || fail "$1: region $2 is blank"
}

# back_to TITLE: after a dialog closed, the window under it takes the
# keyboard again (with no window manager, nobody gives it back).
back_to() {
  local id
  id=$(wait_window "$1") || fail "no window \"$1\" to go back to"
  xdotool windowfocus --sync "$id" 2>/dev/null
  sleep 0.2
}

# keys KEY...: typed into the window with the focus, as a user would.
keys() {
  xdotool key --delay 60 "$@"
  sleep 0.3
}

type_text() {
  xdotool type --delay 40 "$1"
  sleep 0.2
}
