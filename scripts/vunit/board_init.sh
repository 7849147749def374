#!/bin/bash
# PID 1 of one board of the virtual unit. Started by unshare in fresh mount,
# PID, UTS, IPC and network namespaces (propagation private), so every mount
# below exists only inside this board and vanishes with it.
#
# Environment (set by sandbox.py):
#   VU_WORK         the unit's work folder (stays writable inside)
#   VU_BOARD_DIR    this board's folder: shm/ etc-network/ resolv.conf root/ boot/ bin/ sim/
#   VU_HOSTNAME     host name of the board
#   VU_RECORD_ONLY  commands whose real binaries are covered by the recording stand-in
#
# Writes $VU_BOARD_DIR/ready when the board is set up, or $VU_BOARD_DIR/failed
# with the reason.
set -u
B=$VU_BOARD_DIR
W=$VU_WORK

fail() {
    echo "board: $*" >&2
    echo "$*" >"$B/failed"
    exit 1
}

# Host mounts present now; they become read-only once ours are in place.
HOST_MOUNTS=()
while read -r _ _ _ _ mp _; do
    case "$mp" in
        /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | *\\*) ;;
        *) HOST_MOUNTS+=("$mp") ;;
    esac
done </proc/self/mountinfo

# /run and /tmp are private. Keep handles on what must stay reachable below
# them before covering them: the work folder and the X server's sockets.
mount -t tmpfs -o mode=0755,size=64m vu-run /run || fail "cannot mount /run"
mkdir -p /run/.vu/work /run/.vu/ov
mount --bind "$W" /run/.vu/work || fail "cannot bind the work folder"
X11=0
if [ -d /tmp/.X11-unix ]; then
    mkdir -p /run/.vu/x11 && mount --bind /tmp/.X11-unix /run/.vu/x11 && X11=1
fi
# The checkout, build and log folders stay reachable when they live under /tmp.
KEPT=()
IFS=: read -r -a KEEP_LIST <<<"${VU_KEEP:-}"
for k in "${KEEP_LIST[@]}"; do
    case "$k" in
        /tmp/*)
            [ -d "$k" ] || continue
            case "$W/" in "$k"/*) continue ;; esac
            i=${#KEPT[@]}
            mkdir -p "/run/.vu/keep/$i" && mount --bind "$k" "/run/.vu/keep/$i" || fail "cannot keep $k"
            KEPT+=("$k")
            ;;
    esac
done
mount -t tmpfs -o mode=1777,size=256m vu-tmp /tmp || fail "cannot mount /tmp"
mkdir -p "$W" && mount --move /run/.vu/work "$W" || fail "cannot keep the work folder at $W"
for i in "${!KEPT[@]}"; do
    mkdir -p "${KEPT[$i]}" && mount --move "/run/.vu/keep/$i" "${KEPT[$i]}" || fail "cannot keep ${KEPT[$i]}"
done
if [ "$X11" = 1 ]; then
    mkdir -p /tmp/.X11-unix && mount --move /run/.vu/x11 /tmp/.X11-unix
fi
if [ -d /dev/shm ]; then
    mount -t tmpfs -o mode=1777,size=64m vu-devshm /dev/shm || fail "cannot mount /dev/shm"
fi

# /run/shm with the messaging folder, owner only, before any program starts.
mkdir -p /run/shm && mount --bind "$B/shm" /run/shm || fail "cannot bind /run/shm"
mkdir -p /run/shm/zmq && chmod 0700 /run/shm/zmq || fail "cannot make /run/shm/zmq"

# /etc and /var: the host's, with every change kept in this board.
overlay() {
    local dir=$1 tag=$2
    mkdir -p "/run/.vu/ov/$tag/upper" "/run/.vu/ov/$tag/work"
    if mount -t overlay "vu-$tag" \
        -o "lowerdir=$dir,upperdir=/run/.vu/ov/$tag/upper,workdir=/run/.vu/ov/$tag/work" "$dir" 2>/dev/null; then
        return 0
    fi
    # No overlayfs here: a private copy instead.
    mkdir -p "/run/.vu/copy/$tag" && cp -a "$dir/." "/run/.vu/copy/$tag/" &&
        mount --bind "/run/.vu/copy/$tag" "$dir"
}
overlay /etc etc || fail "cannot make /etc private"
overlay /var var || fail "cannot make /var private"

mkdir -p /etc/network && mount --bind "$B/etc-network" /etc/network || fail "cannot bind /etc/network"
rm -f /etc/resolv.conf && touch /etc/resolv.conf && mount --bind "$B/resolv.conf" /etc/resolv.conf ||
    fail "cannot bind /etc/resolv.conf"
mount --bind "$B/root" /root || fail "cannot bind /root"
if [ -d /boot ]; then
    mount --bind "$B/boot" /boot || fail "cannot bind /boot"
else
    echo "board: the host has no /boot; the board's /boot is missing" >&2
fi

# A sysfs of this board's network namespace, read-only.
mount -t sysfs -o ro vu-sys /sys 2>/dev/null || mount -o remount,bind,ro /sys 2>/dev/null

# Everything else of the host is read-only in here.
for mp in "${HOST_MOUNTS[@]}"; do
    mount -o remount,bind,ro "$mp" 2>/dev/null || true
done

# Commands called by absolute path reach the recording stand-in as well;
# mount itself goes last, it is needed up to then.
for name in ${VU_RECORD_ONLY:-}; do
    for dir in /usr/sbin /usr/bin /sbin /bin; do
        if [ -e "$dir/$name" ]; then
            real=$(readlink -f "$dir/$name")
            [ "$name" = mount ] && continue
            mount --bind "$B/bin/$name" "$real" 2>/dev/null || true
        fi
    done
done
real=$(readlink -f "$(command -v mount)")
mount --bind "$B/bin/mount" "$real" 2>/dev/null || true

echo "$VU_HOSTNAME" >/proc/sys/kernel/hostname || fail "cannot set the host name"

touch "$B/ready"

# Reap orphans until told to stop; leaving ends every process of the board.
trap 'exit 0' TERM INT HUP
while :; do
    sleep 3600 &
    wait $!
done
