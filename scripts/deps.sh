#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vexil need
# (scripts/deps.sh [mode]: the fuzz mode needs clang and its libFuzzer too,
# the run mode the desktop's opener).
# Quiet and quick when everything is present already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format clang-tidy
  libsqlite3-dev sqlite3 libicu-dev libssl-dev zlib1g-dev
  libcurl4-openssl-dev curl libpugixml-dev libcpp-httplib-dev libminizip-dev
  liblnk-utils libdbus-1-dev dbus-daemon qt6-base-dev
  # The program scenarios give each program its own host name and machine id.
  util-linux mount hostname
  # The tray window's program scenario: an X display of its own, read and
  # pressed through a VNC screen.
  xvfb x11vnc
  # The program scenarios read the program's windows as a screen reader does,
  # through the accessibility bus its launcher runs.
  at-spi2-core
  # The file manager's extension interface; nm for the modules' exports.
  libnautilus-extension-dev binutils
  # The file manager itself, which loads the extension in its tests.
  nautilus
  # GTK, which that interface loads, reads its own SVG icons through
  # GdkPixbuf's SVG loader.
  librsvg2-common
  # The client's picture library is drawn from SVG artwork by rsvg-convert.
  librsvg2-bin
  # The screenshot library takes the Print key of an X11 display.
  libxcb1-dev
  # Its test runs an X11 display of its own and presses keys on it.
  libxcb-xtest0-dev
  # The installer's payload: read through libarchive, made (and test archives
  # made) with 7zip's 7zz and bsdtar.
  libarchive-dev 7zip libarchive-tools
  # The installer's desktop entries are checked by the desktop's own checker,
  # the caches it refreshes made by the desktop's own tools, and the
  # client's window class read from an X display.
  desktop-file-utils gtk-update-icon-cache x11-utils
)
if [[ "${1:-}" == fuzz ]]; then
  packages+=(clang libclang-rt-dev)
fi
# The client opens links, files and folders through the desktop's opener
# (xdg-open). The run script needs it; the tests do not, and must not have
# it: every program they start finds a stand-in opener first on its PATH,
# and the real one would start the machine's file manager on a test's
# display.
if [[ "${1:-}" == run ]]; then
  packages+=(xdg-utils)
fi
# The reference of the sync engine's benchmark.
if [[ "${1:-}" == bench ]]; then
  packages+=(rclone)
fi

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

for pkg in "${missing[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    echo "Package $pkg did not install" >&2
    exit 1
  fi
done
