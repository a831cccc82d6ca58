#!/usr/bin/env bash
# The setup dialog of the Windows program under Wine, driven with real keys and clicks on a
# virtual display of its own, with the stored value read back from Wine's registry.
#   tests/e2e/setup_dialog_wine.sh path/to/tessary.scr [folder for the screenshot]
set -uo pipefail

program=$(realpath "$1")
shots=$(realpath -m "${2:-$(dirname "$program")/e2e}")
mkdir -p "$shots"

# Keys go to whatever has the focus and the test deletes the settings key, so it needs a display
# and a prefix of its own: scripts/with-wine gives both when started without a display, and
# gives the prefix Wine's fonts, the faces the dialog is laid out for.
if [ "${TESSARY_SETUP_E2E_OWN_WINE:-}" != 1 ]; then
  TESSARY_SETUP_E2E_OWN_WINE=1 exec env -u DISPLAY "$(dirname "$0")/../../scripts/with-wine" \
    "$0" "$program" "$shots"
fi

work=$(mktemp -d /tmp/tessary-setup-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Wine draws the caption itself, as there is no window manager; the shell's web handler runs
# this recorder instead of a browser.
cat >"$work/record-address" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOF
chmod +x "$work/record-address"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/record-address" /f \
  >/dev/null 2>&1

key='HKCU\Software\Merrowin\Tessary'
home_page=$(sed -n 's/.*kHomePage = "\([^"]*\)".*/\1/p' "$(dirname "$0")/../../settings/frm_setup_form.h")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Reads the settings key back and deletes it for the next case, in one start of Wine (each
# start costs seconds): sets `key_found` and `stored` (XBlocks, empty when missing).
read_and_clear_settings() {
  local listing
  listing=$(wine cmd /c "reg query $key & reg delete $key /f" 2>/dev/null | tr -d '\r')
  key_found=no
  grep -qi 'Software\\Merrowin\\Tessary' <<<"$listing" && key_found=yes
  stored=$(awk '$1 == "XBlocks" { print $3 }' <<<"$listing")
}

dialog_pid=
dialog_window=
# Geometry of the dialog's window on the display: left, top, width, height.
win_x=0 win_y=0 win_w=0 win_h=0

start_dialog() {
  wine "$program" /c >/dev/null 2>&1 &
  dialog_pid=$!
  dialog_window=
  for _ in $(seq 600); do
    dialog_window=$(xdotool search --onlyvisible --name '^Screen Tessary$' 2>/dev/null | head -1)
    [ -n "$dialog_window" ] && break
    sleep 0.05
  done
  [ -n "$dialog_window" ] || { fail "no dialog appeared"; return 1; }
  eval "$(xwininfo -id "$dialog_window" | awk '
    /Absolute upper-left X/ { print "win_x=" $NF }
    /Absolute upper-left Y/ { print "win_y=" $NF }
    /^ *Width:/ { print "win_w=" $NF }
    /^ *Height:/ { print "win_h=" $NF }')"
  # The client area is 399 x 161 at 96 dots per inch; the frame and caption come on top.
  [ "$win_w" -gt 399 ] && [ "$win_h" -gt $((161 + 10)) ] ||
    fail "the dialog is ${win_w} x ${win_h}, without its frame and caption"
  xdotool windowfocus --sync "$dialog_window" 2>/dev/null
  sleep 0.3
}

dialog_open() {
  xdotool search --onlyvisible --name '^Screen Tessary$' >/dev/null 2>&1
}

# After the dialog was closed: its window goes, the settings are checked (and cleared) while the
# program ends, and then the program must have ended.
finish_case() {
  local name=$1 expected=$2
  for _ in $(seq 200); do
    dialog_open || break
    sleep 0.05
  done
  dialog_open && fail "$name: the dialog is still open"
  check_store "$name" "$expected"
  for _ in $(seq 200); do
    kill -0 "$dialog_pid" 2>/dev/null || return 0
    sleep 0.05
  done
  fail "$name: the program did not end"
  kill "$dialog_pid" 2>/dev/null
}

# A point of the client area given in pixels at 96 dots per inch; the window's frame is as wide
# on every side and the caption lies above the client area.
client_point() {
  local border=$(((win_w - 399) / 2))
  local top=$((win_h - 161 - border))
  echo "$((win_x + border + $1)) $((win_y + top + $2))"
}

click_client() {
  # shellcheck disable=SC2046
  xdotool mousemove $(client_point "$1" "$2") sleep 0.2 click 1
}

check_store() {
  local name=$1 expected=$2
  read_and_clear_settings
  if [ "$expected" = none ]; then
    [ "$key_found" = no ] || fail "$name: the settings key was created"
  else
    [ -n "$stored" ] && [ $((stored)) -eq "$expected" ] ||
      fail "$name: XBlocks is '${stored}', not $expected"
  fi
}

keys_case() {
  local name=$1 expected=$2
  shift 2
  start_dialog || return
  xdotool key --delay 150 "$@"
  finish_case "$name" "$expected"
  echo "ok: $name"
}

# First start, with a picture of the dialog as it appears.
start_dialog && {
  import -window root "$shots/setup-dialog.png"
  # Centred on the 1024 x 768 screen, to the pixel that halving allows.
  dx=$((2 * win_x + win_w - 1024)) dy=$((2 * win_y + win_h - 768))
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
    fail "the dialog at ${win_x},${win_y} size ${win_w} x ${win_h} is not centred"
  # The address is drawn in pure blue within its label's band, 132..145 down the client area.
  read -r ax ay <<<"$(client_point 98 132)"
  blue=$(convert "$shots/setup-dialog.png" -crop "207x14+$ax+$ay" txt:- | grep -ci '#0000FF')
  [ "$blue" -gt 50 ] || fail "the address is not drawn in pure blue ($blue pixels)"
  xdotool key Return
  finish_case "Enter" 9
  echo "ok: Enter stores 9; screenshot in $shots/setup-dialog.png"
}

keys_case "Esc" none Escape
keys_case "Tab Tab Right Enter" 10 Tab Tab Right Return
keys_case "Tab Tab Page Down Enter" 17 Tab Tab Next Return
keys_case "Tab Tab End Enter" 40 Tab Tab End Return
keys_case "Alt+B Enter" none alt+b Return
keys_case "Tab Enter" none Tab Return
keys_case "Alt+F4" none alt+F4

# The scroll bar spans 165..241 across, 39..58 down; its right arrow is about 17 wide, so this
# point lies in the trough to the right of the thumb at 9.
start_dialog && {
  click_client 220 48
  sleep 0.3
  xdotool key Return
  finish_case "trough click" 17
  echo "ok: trough click"
}

# Dragging the thumb (at 9, near the left end of the trough) past the right end gives 40.
start_dialog && {
  # shellcheck disable=SC2046
  xdotool mousemove $(client_point 195 48) sleep 0.3 mousedown 1 sleep 0.3 \
    mousemove $(client_point 220 48) sleep 0.3 mousemove $(client_point 270 49) sleep 0.3 \
    mouseup 1 sleep 0.5
  xdotool key Return
  finish_case "thumb drag" 40
  echo "ok: thumb drag"
}

# The close box sits at the right end of the caption.
start_dialog && {
  xdotool mousemove $((win_x + win_w - 12)) $((win_y + (win_h - 161 - (win_w - 399) / 2) / 2 + 2)) \
    sleep 0.2 click 1
  finish_case "close box" none
  echo "ok: close box"
}

# The address label is centred at 201, 138 of the client area.
start_dialog && {
  # shellcheck disable=SC2046
  xdotool mousemove $(client_point 100 110) sleep 0.4
  plain=$("$(dirname "$0")/cursor_shape.py")
  # shellcheck disable=SC2046
  xdotool mousemove $(client_point 201 138) sleep 0.4
  over_address=$("$(dirname "$0")/cursor_shape.py")
  [ "$over_address" != "$plain" ] || fail "the pointer over the address is the plain one ($plain)"
  # The program's own hand points with its fingertip at 5, 1.
  [[ "$over_address" == *" hot 5,1 "* ]] || fail "the pointer over the address is '$over_address'"
  rm -f "$work/opened"
  opened_count() { cat "$work/opened" 2>/dev/null | wc -l; }
  # Waits until the web handler has been started $1 times in all, then a little longer, so
  # that a second start it should not make would show, and the next click is a new one
  # rather than the second half of a double click.
  wait_for_opened() {
    for _ in $(seq 100); do
      [ "$(opened_count)" -ge "$1" ] && break
      sleep 0.1
    done
    sleep 1.5
  }
  # Two single clicks, each opening the address; then a double click, opening it once.
  for click in 1 2; do
    click_client 201 138
    wait_for_opened "$click"
    dialog_open || fail "the dialog closed after address click $click"
  done
  xdotool click --repeat 2 --delay 100 1
  wait_for_opened 3
  dialog_open || fail "the dialog closed after a double click on the address"
  opened=$(cat "$work/opened" 2>/dev/null)
  expected=$(printf '%s\n%s\n%s' "$home_page" "$home_page" "$home_page")
  [ "$opened" = "$expected" ] ||
    fail "two clicks and a double click: the web handler received '${opened}'"
  xdotool windowfocus --sync "$dialog_window" 2>/dev/null
  xdotool key Escape
  finish_case "address" none
  echo "ok: address clicks and a double click"
}

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all setup dialog checks passed"
