# Sourced by the applications' window test scripts: a virtual X server and
# what those scripts read off it. Expects $work, a scratch folder.

# Xvfb on a display number of its own, as $DISPLAY.
start_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display") WEBKIT_DISABLE_COMPOSITING_MODE=1
}

# window_with TEXT: the first top-level window whose tree line holds TEXT
# (its title and class, as xwininfo prints them).
# A window that goes while the tree is walked makes xwininfo complain; the
# next look finds the tree as it is.
window_with() { xwininfo -root -tree 2>/dev/null | awk -v text="$1" 'index($0, text) {print $1; exit}'; }

# is_viewable ID (xwininfo without an id would wait for a click).
is_viewable() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# print_size ID: "window <width>x<height>".
print_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print "window " w "x" h}'; }

# shoot ID PNG: the window's picture once it shows more than a few colours
# (its page drawn), or as it is after 15 s; prints which.
shoot() {
  for _ in $(seq 150); do
    xwd -silent -id "$1" -out "$work/shot.xwd"
    [ "$(convert "$work/shot.xwd" -format %k info:)" -gt 16 ] && break
    sleep 0.1
  done
  local colours
  colours=$(convert "$work/shot.xwd" -format %k info:)
  [ "$colours" -gt 16 ] && echo "page drawn" || echo "blank window ($colours colours)"
  mkdir -p "$(dirname "$2")"
  convert "$work/shot.xwd" "$2"
}
