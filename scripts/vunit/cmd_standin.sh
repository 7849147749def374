#!/bin/bash
# Stand-in for a command that could act outside a board. Installed under the
# command's name first in a board's PATH (and over the real binary inside the
# board). Appends one line to <sim root>/commands.log:
#     [stand-in] <name> <arguments, quoted like the simulated shell quotes them>
# The commands of PASSTHROUGH (sandbox.py) are confined by the board's own
# namespaces and then run for real; all others only succeed.
name=${0##*/}
log=${UNIT_SIM_ROOT:-@SIM_ROOT@}/commands.log

quote() {
    local a=$1
    if [[ -n $a && $a =~ ^[A-Za-z0-9_./:=,+@%-]+$ ]]; then
        printf '%s' "$a"
    else
        printf "'%s'" "${a//\'/\'\\\'\'}"
    fi
}

line="[stand-in] $name"
for arg in "$@"; do
    line+=" $(quote "$arg")"
done
line=${line//$'\n'/ }
line=${line//$'\r'/ }
printf '%s\n' "$line" >>"$log"

# Where the programs read what the tools print, the tools answer as the
# unit's own do (nettools.py): ifconfig's reports, and a DHCP client that
# binds the lease offered in <sim root>/standins/dhcp.offer.json.
if grep -q board_init /proc/1/cmdline 2>/dev/null; then
    case $name in
        pkill)
            # On the unit "pkill python" stops the web/API server, its only
            # Python program. Here every stand-in runs in Python: only the
            # web/API stand-in is ended.
            if [ $# -ge 1 ] && [[ ${!#} == python* ]]; then
                exec /usr/bin/python3 @VUNIT@/pkill_standin.py "${@: -1}"
            fi
            ;;
        ifconfig)
            if [ $# -le 1 ]; then
                exec /usr/bin/python3 @VUNIT@/nettools.py ifconfig "$@"
            fi
            ;;
        dhclient)
            exec /usr/bin/python3 @VUNIT@/nettools.py dhclient "$@"
            ;;
        # The unit's other boards answer and take files as over the
        # internal network (remote.py).
        ping | sshpass | ssh | scp)
            exec /usr/bin/python3 @VUNIT@/remote.py @WORK@ "$name" "$@"
            ;;
    esac
fi

# The real command only where the board's namespaces confine it: its own
# network, host name and process table (PID 1 is the board's init).
case " @PASSTHROUGH@ " in
    *" $name "*)
        if grep -q board_init /proc/1/cmdline 2>/dev/null; then
            for dir in /usr/sbin /usr/bin /sbin /bin; do
                if [ -x "$dir/$name" ]; then
                    exec "$dir/$name" "$@"
                fi
            done
        fi
        ;;
esac
exit 0
