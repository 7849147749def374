#!/usr/bin/env bash
# Builds the root of the 32-bit ARM (armhf) libraries the cross builds link
# against: Debian's armhf packages with everything they depend on, unpacked
# into a folder. Nothing is installed into this machine's own package
# database. The packages are kept, so a second run unpacks nothing new.
#
#   scripts/armhf-sysroot.sh [ROOT]     (default build/armhf-sysroot)
#
# Needs the armhf package lists (dpkg --add-architecture armhf, apt-get
# update: scripts/setup.sh --arm does both).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=${1:-build/armhf-sysroot}
DEBS=${ARMHF_DEB_CACHE:-build/armhf-debs}

# What the builds link and include; the rest follows from the dependencies.
PACKAGES=(
  libc6-dev libstdc++-12-dev
  libzmq3-dev libczmq-dev libjansson-dev zlib1g-dev
  libgtest-dev libgmock-dev
  qt6-base-dev libpython3-dev
  # The interpreter the board build's Python modules are loaded into.
  python3-minimal
)

mkdir -p "$DEBS/partial" "$DEBS/resolve/partial" "$ROOT"
DEBS=$(cd "$DEBS" && pwd)
ROOT=$(cd "$ROOT" && pwd)
: >"$DEBS/status"

# apt resolves the packages as on an empty armhf machine and only downloads:
# an empty status file, armhf as the only architecture, its own cache folder.
APT_OPTS=(
  -o "Dir::State::status=$DEBS/status"
  -o APT::Architecture=armhf
  -o APT::Architectures=armhf
  -o Debug::NoLocking=1
  -o APT::Install-Recommends=false
)
# Resolved against an empty cache so that every file is listed, kept or not.
if ! apt-get "${APT_OPTS[@]}" -o "Dir::Cache::archives=$DEBS/resolve" --print-uris -qq -y install "${PACKAGES[@]}" >"$DEBS/uris.txt" 2>"$DEBS/apt.log"; then
  cat "$DEBS/apt.log" >&2
  echo "armhf-sysroot: apt cannot resolve the armhf packages (scripts/setup.sh --arm adds the architecture)" >&2
  exit 1
fi
# The exact files of this resolution: the root is rebuilt when they change.
WANTED=$(awk '{print $2}' "$DEBS/uris.txt" | sort)
if [ -z "$WANTED" ]; then
  echo "armhf-sysroot: apt resolved no packages" >&2
  exit 1
fi
if [ -f "$ROOT/.packages" ] && [ "$(cat "$ROOT/.packages")" = "$WANTED" ]; then
  echo "armhf-sysroot: $ROOT is up to date ($(wc -l <<<"$WANTED") packages)"
  exit 0
fi

missing=0
while read -r f; do [ -f "$DEBS/$f" ] || missing=1; done <<<"$WANTED"
if [ "$missing" -eq 1 ]; then
  apt-get "${APT_OPTS[@]}" -o "Dir::Cache::archives=$DEBS" -qq -y -d install "${PACKAGES[@]}" >>"$DEBS/apt.log" 2>&1 ||
    { cat "$DEBS/apt.log" >&2; exit 1; }
fi

echo "armhf-sysroot: unpacking $(wc -l <<<"$WANTED") packages into $ROOT"
find "$ROOT" -mindepth 1 -delete
while read -r f; do
  dpkg-deb -x "$DEBS/$f" "$ROOT"
done <<<"$WANTED"

# Links to absolute paths would point into this machine's own /usr: make
# them relative, inside the root.
while IFS= read -r -d '' l; do
  t=$(readlink "$l")
  ln -sfr "$ROOT$t" "$l"
done < <(find "$ROOT" -type l -lname '/*' -print0)

echo "$WANTED" >"$ROOT/.packages"
echo "armhf-sysroot: $ROOT ready"
