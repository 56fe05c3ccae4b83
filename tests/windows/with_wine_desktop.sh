#!/usr/bin/env bash
# Runs COMMAND while a wine desktop is up, kept up by a driver process of its own.
#
#   with_wine_desktop.sh RUNNER DRIVER.exe -- COMMAND...
#
# wine starts its desktop process when a program makes its first window and waits 10 s for
# it; where that start takes longer (the 32-bit build in the virtual machine, a loaded
# host) the program gets no display and CreateWindow fails in it for good. So the driver
# (dialog_driver.exe, through RUNNER) goes first and is started again until its "can-show"
# succeeds (at most 240 s); it stays, and with it the desktop, until COMMAND has ended.
set -uo pipefail
run="$1" driver="$2"
shift 2
[[ "${1:-}" != -- ]] || shift

deadline=$((SECONDS + 240))
starts=0
while :; do
    starts=$((starts + 1))
    coproc keeper { "$run" "$driver" 2>/dev/null; }
    keeper_in="${keeper[1]}" keeper_pid="$keeper_PID"
    echo can-show >&"$keeper_in"
    reply=""
    read -r -t 120 reply <&"${keeper[0]}" || true
    [[ "$reply" != ok* ]] || break
    exec {keeper_in}>&-
    wait "$keeper_pid" 2>/dev/null
    if ((SECONDS >= deadline)); then
        echo "with_wine_desktop: $driver could not show a window in $starts starts: ${reply:-no answer}" >&2
        exit 1
    fi
done
((starts == 1)) || echo "with_wine_desktop: the desktop came up at start $starts of the driver"

"$@"
status=$?
exec {keeper_in}>&-
wait "$keeper_pid" 2>/dev/null
exit "$status"
