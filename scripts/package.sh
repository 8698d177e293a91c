#!/bin/sh
# Builds the Debian package build/vesnokat_VERSION_ARCH.deb with CPack (the
# build directory is $BUILD_DIR, build/ unless set) and prints its path;
# install it with `sudo apt install ./build/vesnokat_*.deb`.
#
# The maintainer is VESNOKAT_MAINTAINER ("Name <address>"), else Debian's
# DEBFULLNAME and DEBEMAIL, else the project's maintainers (cmake/install.cmake).
#
# With --check it then checks the package with lintian (an error fails),
# installs it with dpkg -i (as root, or through sudo), runs the installed
# vesnokat --version, vesnokat-log --help and vesnokat-sim --help, reads every
# manual page with man, starts the installed vesnokat on the demo line in a
# new station directory made with a callsign in tmux and ends it with Esc,
# and removes the package again (unless it was installed before).
set -e
cd "$(dirname "$0")/.."
CHECK=no
case "$1" in
  --check) CHECK=yes ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--check]" >&2; exit 2 ;;
esac
scripts/setup.sh package
BUILD_DIR=${BUILD_DIR:-build}
# A build directory made here leaves the tests out; one that scripts/test.sh
# made keeps them. Either way only what is installed is built.
SET=""
[ -f "$BUILD_DIR/CMakeCache.txt" ] || SET="-DVESNOKAT_TESTS=OFF"
[ -z "$VESNOKAT_MAINTAINER" ] || SET="$SET -DVESNOKAT_MAINTAINER=$VESNOKAT_MAINTAINER"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $SET >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target programs >/dev/null
rm -f "$BUILD_DIR"/vesnokat_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >cpack.log 2>&1) || { cat "$BUILD_DIR/cpack.log" >&2; exit 1; }
DEB=$(ls "$BUILD_DIR"/vesnokat_*.deb)
echo "$DEB"
[ "$CHECK" = yes ] || exit 0

fail() { echo "package check: $*" >&2; exit 1; }
# lintian, Debian's package checker: an error fails the check; what else it
# says is shown (as root it also warns that it runs as root).
LINT=$(lintian --fail-on error --display-info "$DEB" 2>&1) || fail "lintian finds errors in $DEB:
$LINT"
echo "$LINT" | grep -v "running with root privileges" | sed 's/^/package check: lintian: /' | grep . || true
echo "package check: lintian finds no error"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
VERSION=$(dpkg-deb -f "$DEB" Version)
echo "package check: $(dpkg-deb -f "$DEB" Package) $VERSION, Depends: $(dpkg-deb -f "$DEB" Depends)"
dpkg-deb -f "$DEB" Depends | grep -q libncursesw || fail "Depends names no ncursesw"
WAS_INSTALLED=no
dpkg-query -W -f='${Status}' vesnokat 2>/dev/null | grep -q "install ok installed" && WAS_INSTALLED=yes
WORK=$(mktemp -d)
TMUX_SOCKET="vkpkg$$"
cleanup() {
  tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
  rm -rf "$WORK"
  if [ "$WAS_INSTALLED" = no ]; then
    $SUDO dpkg -r vesnokat >/dev/null
    echo "package check: removed again"
  else
    echo "package check: vesnokat was installed before and stays installed, now as $VERSION"
  fi
}
trap cleanup EXIT
$SUDO dpkg -i "$DEB" >/dev/null

[ "$(/usr/bin/vesnokat --version)" = "vesnokat $VERSION" ] || fail "vesnokat --version says $(/usr/bin/vesnokat --version)"
/usr/bin/vesnokat-log --help | grep -q "^usage: vesnokat-log" || fail "vesnokat-log --help"
/usr/bin/vesnokat-sim --help | grep -q -- "--keys SCRIPT" || fail "vesnokat-sim --help"
/usr/bin/vesnokat-skim --help | grep -q "^usage: vesnokat-skim" || fail "vesnokat-skim --help"

# man finds each page by its name. Some images keep dpkg from writing manual
# pages (path-exclude in /etc/dpkg/dpkg.cfg.d); there they are read from the
# package itself.
for p in vesnokat vesnokat-log vesnokat-sim vesnokat-skim; do
  if [ -f "/usr/share/man/man1/$p.1.gz" ]; then
    page="$p"
  else
    grep -qs "path-exclude.*/usr/share/man" /etc/dpkg/dpkg.cfg.d/* || fail "the package installed no page $p.1.gz"
    [ -d "$WORK/deb" ] || dpkg-deb -x "$DEB" "$WORK/deb"
    echo "package check: dpkg here leaves out manual pages; $p.1.gz read from the package"
    page="-l $WORK/deb/usr/share/man/man1/$p.1.gz"
  fi
  env LC_ALL=C.UTF-8 MANWIDTH=80 man $page >"$WORK/page" 2>"$WORK/page.err" || fail "man $page failed"
  [ ! -s "$WORK/page.err" ] || fail "man $page warns: $(cat "$WORK/page.err")"
  grep -q "^NAME" "$WORK/page" || fail "man $page shows no NAME"
done

# The installed vesnokat on the demo line in a new station directory made
# with a callsign, in an 80x25 terminal: the word of the new directory with
# Enter to go on, the splash, Enter, the main screen, Esc (status 1).
tmux -L "$TMUX_SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$WORK" \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color sh -c '/usr/bin/vesnokat --dir station --call R2ABC --name JOHN --qth LEEDS --line demo --speaker off 2>err; echo \$? >status'; sleep 60"
screen_has() {
  i=0
  while [ $i -lt 100 ]; do
    tmux -L "$TMUX_SOCKET" capture-pane -p | grep -q "$1" && return 0
    sleep 0.1; i=$((i + 1))
  done
  return 1
}
i=0
while ! grep -qs "Enter starts the program" "$WORK/err" && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "made the new station directory station from /usr/share/vesnokat/station" "$WORK/err" ||
  fail "no word of the new station directory: $(cat "$WORK/err")"
tmux -L "$TMUX_SOCKET" send-keys Enter
screen_has "VESNOKAT" || fail "no splash: $(tmux -L "$TMUX_SOCKET" capture-pane -p)"
tmux -L "$TMUX_SOCKET" send-keys Enter
screen_has "CALL:" || fail "no main screen: $(tmux -L "$TMUX_SOCKET" capture-pane -p)"
tmux -L "$TMUX_SOCKET" send-keys Escape
i=0
while [ ! -s "$WORK/status" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ "$(cat "$WORK/status" 2>/dev/null)" = 1 ] || fail "Esc ended vesnokat with status $(cat "$WORK/status" 2>/dev/null): $(cat "$WORK/err")"
grep -q "^R2ABC.$" "$WORK/station/VESNOKAT.CFG" || fail "the new station's VESNOKAT.CFG has not its callsign"
grep -q "CQ CQ CQ DE R2ABC R2ABC R2ABC" "$WORK/station/cq.msg" || fail "the new station's cq.msg has not its callsign"
cmp -s "$WORK/station/f7.msg" /usr/share/vesnokat/station/f7.msg || fail "the new station has no f7.msg"
echo "package check: $DEB installs, runs, shows its manual pages and makes a new station directory"
