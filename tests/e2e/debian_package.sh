#!/usr/bin/env bash
# The Debian package on this machine: built with cpack, its contents and dependencies read,
# checked with lintian, installed with dpkg, the installed hack run on a virtual display and
# ended with SIGTERM, then removed, leaving no file of it behind.
#   tests/e2e/debian_package.sh [BUILD-DIR]    (default build/linux, built already)
# Installs into /usr: it needs root (or sudo), and refuses to touch a tessary package that was
# installed before it started.
set -euo pipefail
build=${1:-build/linux}

if [ ! -f "$build/build.ninja" ]; then
  echo "debian-package: FAILED $build is no Ninja build folder; configure and build the linux preset first"
  exit 1
fi
# Until the build has the program, there is nothing to package.
# (grep reads ninja's whole list: one that stops at the first match would fail the pipe.)
if ! grep -q '^tessary:' <<<"$(ninja -C "$build" -t targets all 2>/dev/null)"; then
  echo "debian-package: SKIPPED: the build in $build has no tessary target yet"
  exit 0
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
fail() {
  echo "debian-package: FAILED $*"
  exit 1
}
# A child that has ended but is not yet waited for still answers kill -0.
running() {
  [ -r "/proc/$1/stat" ] && ! grep -q ') Z ' "/proc/$1/stat"
}

work=$(mktemp -d /tmp/tessary-deb.XXXXXX)
installed=
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # A failure half way must not leave the package on the machine.
  [ -n "$installed" ] && as_root dpkg -r tessary >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Two runs at once would fight over the package database and over the one installed copy.
exec {lock}>/tmp/tessary-deb-test.lock
flock "$lock"

if [ "$(dpkg-query -W -f='${Status}' tessary 2>/dev/null)" = "install ok installed" ]; then
  fail "a tessary package is installed already; remove it (dpkg -r tessary) to run this test"
fi

(cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/packages/tessary_*.deb)
echo "debian-package: built $(basename "$deb")"

dpkg-deb --contents "$deb" >"$work/contents"
# The hack's place is a link to the program: one copy of it.
for path in usr/bin/tessary "usr/libexec/xscreensaver/tessary -> ../../bin/tessary" \
  usr/share/xscreensaver/config/tessary.xml usr/share/applications/screensavers/tessary.desktop \
  usr/share/applications/tessary-settings.desktop usr/share/man/man1/tessary.1.gz \
  usr/share/doc/tessary/copyright; do
  grep -q " \./$path\$" "$work/contents" || { cat "$work/contents"; fail "the package lacks /$path"; }
done
# Computed from the binary: at least the C library, which no rule of ours names.
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "Depends is '$depends', not computed from the binary"
echo "  ok contents and Depends: $depends"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/  lintian: /' || true
echo "  ok lintian: no errors"

as_root dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
installed=yes
files=$(dpkg -L tessary | while read -r path; do [ -d "$path" ] || echo "$path"; done)
[ -x /usr/libexec/xscreensaver/tessary ] || fail "/usr/libexec/xscreensaver/tessary is not installed"
echo "  ok installed: $(echo "$files" | wc -l) files"

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
n=
read -r -t 20 -u "$fd" n || true
exec {fd}<&-
[ -n "$n" ] || { cat "$work/xvfb.log"; fail "the virtual display did not start"; }
DISPLAY=":$n" XDG_CONFIG_HOME="$work/config" /usr/libexec/xscreensaver/tessary --root \
  >"$work/run.log" 2>&1 &
hack=$!
sleep 1
if ! running "$hack"; then
  code=0
  wait "$hack" || code=$?
  cat "$work/run.log"
  fail "the installed hack ended by itself within a second, with status $code"
fi
kill -TERM "$hack"
code=0
for _ in $(seq 100); do
  running "$hack" || break
  sleep 0.1
done
if running "$hack"; then
  kill -KILL "$hack"
  fail "the installed hack still runs 10 s after SIGTERM"
fi
wait "$hack" || code=$?
[ "$code" -eq 0 ] || { cat "$work/run.log"; fail "the installed hack ended with status $code after SIGTERM, not 0"; }
echo "  ok /usr/libexec/xscreensaver/tessary --root ran and ended with status 0 on SIGTERM"

as_root dpkg -r tessary >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
installed=
left=$(for path in $files /usr/share/doc/tessary; do [ -e "$path" ] && echo "$path"; done || true)
[ -z "$left" ] || fail "left after dpkg -r: $left"
status=$(dpkg-query -W -f='${db:Status-Status}' tessary 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still knows the package as '$status'"
echo "  ok removed: no file left"
echo "debian-package: passed"
