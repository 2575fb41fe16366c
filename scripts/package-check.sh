#!/usr/bin/env bash
# Builds the Debian package, validates its desktop entry and AppStream metadata, installs it,
# starts the installed program as an ordinary user under Xvfb, closes its window the way a
# desktop does and checks where the state file went, then purges the package again.
# Installing needs root (or sudo); the machine is left without the package.
set -uo pipefail

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs as the user under Xvfb: start the installed program, wait for its window, close it.
run_installed() {
  local exe=/usr/bin/tessaline helper log pid win= sizes size missing rc
  helper="$(dirname "$0")/x11window.py"
  log="$HOME/tessaline.log"
  "$exe" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 60); do
    win=$(xdotool search --onlyvisible --name '^Tessaline$' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$win" ]; then
    fail "no window named Tessaline within 30 s; the program said:"
    sed 's/^/  | /' "$log" | tail -n 20
    kill "$pid" 2>/dev/null
    return 1
  fi
  pass "the installed program opened its window ($win)"

  sizes=$(/usr/bin/python3 "$helper" icon-sizes "$win")
  missing=
  for size in 16 24 32 48 64 128 256; do
    grep -qw "${size}x${size}" <<<"$sizes" || missing+=" ${size}x${size}"
  done
  if [ -z "$missing" ]; then pass "window icon offers $sizes"
  else fail "window icon lacks$missing (has: ${sizes:-none})"; fi

  /usr/bin/python3 "$helper" close "$win"
  for _ in $(seq 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end within 30 s of its window being closed"
    sed 's/^/  | /' "$log" | tail -n 20
    kill "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid"
  rc=$?
  if [ "$rc" -eq 0 ]; then pass "closing the window ended the program with exit code 0"
  else fail "closing the window ended the program with exit code $rc"; fi
  [ "$failures" -eq 0 ]
}

if [ "${1:-}" = --run-installed ]; then
  run_installed
  exit $?
fi

cd "$(dirname "$0")/.."
repo=$(pwd)
build=${TESSALINE_PKG_BUILD_DIR:-build-pkg}
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "package-check: needs root or sudo to install the package" >&2; exit 1; }
  sudo=(sudo)
fi
apt_get=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)

TESSALINE_EXTRA_PACKAGES="desktop-file-utils appstream dpkg-dev python3-xlib ${TESSALINE_EXTRA_PACKAGES:-}" \
  scripts/deps.sh || { echo "FAIL: installing the packages the check needs"; exit 1; }

echo "== build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_TESTS=OFF -DTESSALINE_BENCH=OFF \
  >/dev/null || { echo "FAIL: configure"; exit 1; }
cmake --build "$build" --parallel "${TESSALINE_JOBS:-$(nproc)}" || { echo "FAIL: build"; exit 1; }

echo "== staged install"
stage="$repo/$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
app_id=io.github.tessaline.Tessaline
if desktop-file-validate "$stage/usr/share/applications/$app_id.desktop"; then
  pass "desktop-file-validate $app_id.desktop"
else fail "desktop-file-validate $app_id.desktop"; fi
if appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml"; then
  pass "appstreamcli validate $app_id.metainfo.xml"
else fail "appstreamcli validate $app_id.metainfo.xml"; fi

echo "== package"
rm -f "$build"/tessaline_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || { echo "FAIL: cpack"; exit 1; }
debs=("$repo/$build"/tessaline_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: cpack made no tessaline_*.deb"; exit 1; }
pass "cpack made $(basename "$deb")"
version=$(dpkg-deb -f "$deb" Version)
project_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$stage/usr/share/metainfo/$app_id.metainfo.xml")
if [ "$version" = "$project_version" ] && [ "$release" = "$project_version" ] &&
   [ "$(basename "$deb")" = "tessaline_${version}_$(dpkg --print-architecture).deb" ]; then
  pass "package, file name and AppStream release all carry the project version $version"
else
  fail "versions differ: project '$project_version', package '$version', AppStream release '$release', file $(basename "$deb")"
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for want in libqt6webenginewidgets6 libqt6webenginecore6 libqt6webenginecore6-bin libqt6widgets6 'libicu[0-9]+'; do
  if grep -Eq "(^|, )$want( |,|$)" <<<"$depends"; then pass "Depends names $want"
  else fail "Depends does not name $want"; fi
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/tessaline ./usr/share/applications/$app_id.desktop \
            ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
            ./usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app_id.png; do
  if grep -qxF "$path" <<<"$contents"; then pass "package holds ${path#.}"
  else fail "package lacks ${path#.}"; fi
done

echo "== install"
was_installed=
dpkg-query -W -f='${Status}' tessaline 2>/dev/null | grep -q 'install ok installed' && was_installed=1
home=
user=
cleanup() {
  [ -n "$user" ] && "${sudo[@]}" userdel "$user" 2>/dev/null
  [ -n "$home" ] && "${sudo[@]}" rm -rf "$home"
  if [ -z "$was_installed" ] && dpkg-query -W -f='${Status}' tessaline 2>/dev/null | grep -q 'install ok'; then
    "${apt_get[@]}" purge tessaline >/dev/null
  fi
}
trap cleanup EXIT
if ! "${apt_get[@]}" install "$deb" >/dev/null; then
  echo "FAIL: apt-get install $deb"
  exit 1
fi
pass "apt-get install $(basename "$deb")"
if desktop-file-validate "/usr/share/applications/$app_id.desktop" &&
   appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null; then
  pass "installed desktop entry and metadata validate"
else fail "installed desktop entry or metadata do not validate"; fi
if readelf -d /usr/bin/tessaline | grep -Eq 'RPATH|RUNPATH'; then
  fail "/usr/bin/tessaline carries a run path: $(readelf -d /usr/bin/tessaline | grep -E 'RPATH|RUNPATH')"
else pass "/usr/bin/tessaline carries no run path"; fi
if ldd /usr/bin/tessaline | grep -q 'not found'; then
  fail "libraries of /usr/bin/tessaline not found: $(ldd /usr/bin/tessaline | grep 'not found')"
else pass "every library of /usr/bin/tessaline resolves"; fi

echo "== run the installed program"
# An ordinary user cannot write to /usr/bin, so the state file must land in the user's data folder.
# Root can, so as root the run is done by a temporary user.
home=$(mktemp -d /tmp/tessaline-home.XXXXXX)
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  user="tesscheck$$"
  useradd --home-dir "$home" --no-create-home --shell /bin/sh --user-group "$user" ||
    { fail "useradd $user"; user=; }
  [ -n "$user" ] && chown "$user:" "$home"
  run_as=(runuser -u "$user" --)
fi
mkdir -p "$home/check"
cp scripts/package-check.sh scripts/x11window.py "$home/check/"
[ -n "$user" ] && chown -R "$user:" "$home/check"
# Without user namespaces in a container the web engine's sandbox cannot start, even for a user.
if "${run_as[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QTWEBENGINE_DISABLE_SANDBOX=1 \
     timeout 180 xvfb-run -a -s '-screen 0 1280x800x24' bash "$home/check/package-check.sh" --run-installed; then
  :
else
  failures=$((failures + 1))
fi
dat="$home/.local/share/tessaline/tessaline.dat"
if [ -f "$dat" ] && [ "$(head -c 9 "$dat" | od -An -c | tr -s ' ')" = " 377 \n \0 T M E M O \0" ] &&
   grep -qa TPF0 "$dat"; then
  pass "state file written to \$HOME/.local/share/tessaline/tessaline.dat ($(stat -c '%s bytes, owner %U' "$dat"))"
else
  fail "no editor pane record at $dat; the home folder holds:"
  find "$home" -maxdepth 4 -not -path "$home/check*" -not -path '*/.cache/*' | sed 's/^/  | /'
fi
if [ -e /usr/bin/tessaline.dat ]; then fail "a state file appeared at /usr/bin/tessaline.dat"
else pass "nothing written beside /usr/bin/tessaline"; fi

echo "== purge"
if [ -z "$was_installed" ]; then
  if "${apt_get[@]}" purge tessaline >/dev/null && [ ! -e /usr/bin/tessaline ] &&
     [ ! -e "/usr/share/applications/$app_id.desktop" ]; then
    pass "apt-get purge tessaline removed the program and its desktop entry"
  else fail "apt-get purge tessaline"; fi
else
  echo "tessaline was installed before the check; it is left installed, now at $version"
fi

if [ "$failures" -eq 0 ]; then
  echo "PASS: package check"
  exit 0
fi
echo "FAIL: package check, $failures failure(s)"
exit 1
