#!/usr/bin/env bash
# drusel-update against real serial drivers: the 8250 (a 16550A, /dev/ttyS1) and ftdi_sio
# (QEMU's FTDI adapters, /dev/ttyUSB0 and /dev/ttyUSB1), in the script/vm-run guest.
#
#   tests/vm/drivers.sh     on the host: starts one emulator per device, boots the guest
#                           with them and runs itself there; exits with the guest's verdict
#
# Each device's emulator checks the line speed the guest's driver set (bytes at another
# speed show as "H?" in its trace) and writes every image it received; both files sit in
# the project tree, which the guest sees. The adapter on ttyUSB1 plays a unit that never
# answers an upload's header, so that an unplug lands while the tool waits there. The guest
# runs udev (vm-run --udev), so the adapters also have their /dev/serial/by-id names, which
# the tool is given as a user would copy them.
# One line per case: PASS, FAIL, or XFAIL/XPASS for a case pinned ahead of its mend.
# Environment: DRUSEL_BIN (default build/linux/bin).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${DRUSEL_BIN:-$root/build/linux/bin}"
work="$root/build/vm/drivers"

if [[ "${DRUSEL_VM:-}" != 1 ]]; then
    rm -rf "$work"
    mkdir -p "$work"
    links="$(mktemp -d /tmp/drusel-vm-links.XXXXXX)"
    sims=()
    stop() {
        local pid
        for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
        wait
        rm -rf "$links"
    }
    trap stop EXIT
    start() {
        local name="$1" unit="$2"
        "$bin/drusel-sim" --link "$links/$name" --unit "$unit" --trace "$work/$name.trace" \
            --image-out "$work/$name.image" >"$work/$name.out" 2>&1 &
        sims+=($!)
    }
    start usb0 "kestrale:U paced"
    start usb1 "kestrale:U paced fault=header:silence"
    start uart "kestrale:S paced"
    for name in usb0 usb1 uart; do
        until grep -q '^ready' "$work/$name.out"; do
            kill -0 "${sims[0]}" "${sims[1]}" "${sims[2]}" || { cat "$work"/*.out; exit 1; }
            sleep 0.05
        done
    done
    "$root/script/vm-run" --udev --uart "$links/uart" --usb "$links/usb0" --usb "$links/usb1" \
        -- "$root/tests/vm/drivers.sh"
    exit
fi

# --- in the guest ---------------------------------------------------------------------
update="$bin/drusel-update"
images="$(mktemp -d)"
passed=0 failed=0 expected_failures=0
verdict() {  # NAME STATUS [EXPECTED_FAILURE_REASON]
    local name="$1" status="$2" pending="${3:-}"
    if [[ -n "$pending" ]]; then
        if [[ $status -eq 0 ]]; then
            echo "XPASS $name (pinned as failing: $pending; mark it passing)"
            failed=$((failed + 1))
        else
            echo "XFAIL $name ($pending)"
            expected_failures=$((expected_failures + 1))
        fi
    elif [[ $status -eq 0 ]]; then
        echo "PASS  $name"
        passed=$((passed + 1))
    else
        echo "FAIL  $name"
        failed=$((failed + 1))
    fi
}
# Runs COMMAND..., printing its output under the case only when it fails.
check() {  # NAME PENDING COMMAND...
    local name="$1" pending="$2" output status
    shift 2
    output="$("$@" 2>&1)"
    status=$?
    [[ $status -eq 0 || -n "$pending" ]] || sed 's/^/      /' <<<"$output"
    verdict "$name" "$status" "$pending"
}

image() {  # SIZE: random bytes and, last, the additive checksum of all of them
    perl -e 'srand($ARGV[0]); my $s = 0; my $b = "";
             for (2 .. $ARGV[0]) { my $c = int(rand(256)); $s = ($s + $c) % 256; $b .= chr($c) }
             print $b, chr($s)' "$1" >"$images/$1.enc"
    echo "$images/$1.enc"
}
small="$(image 8192)"
# The largest image a unit takes: the unplug at a block, started from the guest, has the
# most time to land before the upload ends (a loaded host slows the guest, not the unit).
large="$(image 65536)"

json_field() { sed -n "s/.*\"$1\":\(\"[^\"]*\"\|[^,}]*\).*/\1/p" | tr -d '"'; }
exits() {  # CODE COMMAND...: the command ends with exactly this code
    local want="$1" status
    shift
    "$@"
    status=$?
    [[ $status -eq $want ]] || { echo "exit $status, expected $want"; return 1; }
}

# The link udev's rules made for a device under /dev/serial/by-id (none: empty).
by_id() {  # DEVICE
    local link
    for link in /dev/serial/by-id/*; do
        [[ "$(readlink -f "$link")" != "$1" ]] || { echo "$link"; return; }
    done
}
usb0_by_id="$(by_id /dev/ttyUSB0)"
usb1_by_id="$(by_id /dev/ttyUSB1)"

# list: every real device by its sysfs entry; the adapters with their USB product name and
# their by-id names, and first.
list_names_devices() {
    local out
    [[ -n "$usb0_by_id" && -n "$usb1_by_id" ]] || { ls -l /dev/serial/by-id; echo "no by-id names"; return 1; }
    out="$("$update" --json list)"
    echo "$out"
    for port in /dev/ttyUSB0 /dev/ttyUSB1 /dev/ttyS1; do
        grep -q "\"port\":\"$port\".*\"state\":\"found\"" <<<"$out" || return 1
    done
    grep -qF "\"port\":\"/dev/ttyUSB0\",\"link_name\":\"/dev/ttyUSB0\",\"label\":\"QEMU USB SERIAL, $usb0_by_id\"" <<<"$out" || return 1
    out="$("$update" list)"
    echo "$out"
    grep -F "$usb1_by_id" <<<"$out" | grep -q ttyUSB1
}
check "list finds the units on ttyUSB0, ttyUSB1 and ttyS1 (sysfs labels, by-id names)" "" list_names_devices
for port in /dev/ttyUSB0 /dev/ttyS1; do
    check "info --port $port" "" exits 0 "$update" --port "$port" info
done
# A by-id name as the user gives it: shown as given, with the device it reached.
info_by_id() {  # NAME DEVICE
    local out
    out="$("$update" --json --port "$1" info)" || { echo "$out"; echo "info failed"; return 1; }
    echo "$out"
    grep -qF "\"port\":\"$1\",\"link_name\":\"$2\"" <<<"$out"
}
check "info --port /dev/serial/by-id/... (ttyUSB0's udev name)" "" info_by_id "$usb0_by_id" /dev/ttyUSB0

# A flash at each speed on the adapter: the image arrives whole and no byte ever went out
# at a speed the unit was not at.
flash_at() {  # PORT SPEED IMAGE TRACE RECEIVED
    rm -f "$5"
    exits 0 "$update" --port "$1" --speed "$2" flash "$3" || return 1
    cmp "$3" "$5" || return 1
    # Only version queries may reach the unit at another speed: the search for it after
    # programming asks at the fast speed first.
    if grep 'H?' "$4" | grep -v 'H? 56 56$'; then echo "(bytes at a wrong speed)"; return 1; fi
    [[ $2 -eq 115200 ]] || grep -q -- "-- speed $2" "$4"
}
for speed in 115200 230400 460800 921600; do
    check "flash at $speed on the FTDI adapter" "" flash_at /dev/ttyUSB0 "$speed" "$small" \
        "$work/usb0.trace" "$work/usb0.image"
done
for speed in 115200 921600; do
    check "flash at $speed through ttyUSB0's by-id name" "" flash_at "$usb0_by_id" "$speed" "$small" \
        "$work/usb0.trace" "$work/usb0.image"
done
check "flash at 115200 on the 16550" "" flash_at /dev/ttyS1 115200 "$small" "$work/uart.trace" "$work/uart.image"

# A 16550 with the standard clock cannot make 921600: the driver reads back 115200, the
# tool refuses before asking the unit, and nothing goes out at another speed.
refuses_921600() {
    rm -f "$work/uart.image"
    local before
    before="$(wc -l <"$work/uart.trace")"
    exits 5 "$update" --port /dev/ttyS1 --speed 921600 flash "$small" || return 1
    [[ ! -e "$work/uart.image" ]] || { echo "an image arrived"; return 1; }
    ! tail -n +"$((before + 1))" "$work/uart.trace" | grep -E -- 'H\? [^5]|-- speed 921600|H> 53'
}
check "the 16550 refuses 921600 (exit 5, nothing sent at it)" "" refuses_921600

# Unplugs: the tool ends with exit 5 (the port is gone), and after the replug the unit is
# found where it was left. UNPLUG_WHEN is the progress line the unplug waits for.
unplug_mid_flash() {  # INDEX PORT IMAGE UNPLUG_WHEN
    local index="$1" port="$2" out="$images/flash.json" pid status
    "$update" --json --port "$port" flash "$3" >"$out" 2>&1 &
    pid=$!
    until grep -q "$4" "$out"; do
        kill -0 "$pid" 2>/dev/null || { cat "$out"; echo "the flash ended before the unplug"; return 1; }
        sleep 0.02
    done
    "$root/script/vm-usb" unplug "$index" || return 1
    wait "$pid"
    status=$?
    tail -n 1 "$out"
    "$root/script/vm-usb" plug "$index" || return 1
    [[ $status -eq 5 ]] || { echo "exit $status, expected 5"; return 1; }
    exits 0 "$update" --port "$port" info
}
check "unplug at the header, replug, info --port finds the unit" "" \
    unplug_mid_flash 1 /dev/ttyUSB1 "$small" '"event":"progress","bytes":0,'
check "unplug at a block, replug, info --port finds the unit" "" \
    unplug_mid_flash 0 /dev/ttyUSB0 "$large" '"percent":1[0-9],'
# udev gives the replugged adapter the name it had, and that name reaches the unit.
same_by_id_after_replug() {
    [[ "$(by_id /dev/ttyUSB0)" == "$usb0_by_id" ]] || { ls -l /dev/serial/by-id; return 1; }
    info_by_id "$usb0_by_id" /dev/ttyUSB0
}
check "after the replug, info --port with the by-id name given before it" "" same_by_id_after_replug

# flash --all over the adapter and the 16550 (the unit that never answers a header is
# unplugged for it).
flash_all() {
    "$root/script/vm-usb" unplug 1 || return 1
    rm -f "$work/usb0.image" "$work/uart.image"
    exits 0 "$update" flash --all --yes "$small" || return 1
    cmp "$small" "$work/usb0.image" && cmp "$small" "$work/uart.image"
}
check "flash --all over ttyUSB0 and ttyS1" "" flash_all
# The by-id name of the adapter left unplugged: udev took its link away with it.
by_id_of_unplugged() {
    local out
    [[ -n "$usb1_by_id" ]] || { echo "no by-id name"; return 1; }
    out="$(exits 5 "$update" --port "$usb1_by_id" info 2>&1)" || { echo "$out"; return 1; }
    echo "$out"
    grep -qF "Port $usb1_by_id cannot be used: no such port." <<<"$out"
}
check "info --port with the unplugged adapter's by-id name: no such port (exit 5)" "" by_id_of_unplugged

# What only real drivers show: the tool gives a port back as it found it and leaves the
# system console alone.
settings_kept() {  # PORT: its line settings are the same after the tool closed it
    local before after
    stty sane <"$1"  # (an earlier run may have left it raw)
    before="$(stty -g <"$1")"
    "$update" --port "$1" info >/dev/null
    after="$(stty -g <"$1")"
    [[ "$before" == "$after" ]] || { echo "before $before"; echo "after  $after"; return 1; }
}
for port in /dev/ttyUSB0 /dev/ttyS1; do
    check "line settings of $port restored at close" "" settings_kept "$port"
done
console_left_out() {
    local console before out
    console="/dev/$(awk 'NR == 1 {print $1}' /proc/consoles)"
    before="$(stty -g <"$console")"
    out="$("$update" --json list)"
    grep -q "\"port\":\"$console\"" <<<"$out" && { echo "$console was probed"; return 1; }
    [[ "$(stty -g <"$console")" == "$before" ]]
}
check "list leaves the system console out" "" console_left_out
low_latency() {  # PORT [clear]: 1 when the driver's ASYNC_LOW_LATENCY flag is set; clears it first
    perl -MFcntl -e 'sysopen(my $port, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!\n";
        my $serial = "\0" x 72;
        ioctl($port, 0x541E, $serial) or die "TIOCGSERIAL: $!\n";  # the flags are the fifth int
        my @ints = unpack("i5", $serial);
        if ($ARGV[1]) {
            substr($serial, 16, 4) = pack("i", $ints[4] & ~0x2000);
            ioctl($port, 0x541F, $serial) or die "TIOCSSERIAL: $!\n";
            ioctl($port, 0x541E, $serial) or die "TIOCGSERIAL: $!\n";
            @ints = unpack("i5", $serial);
        }
        print(($ints[4] & 0x2000) ? 1 : 0)' "$@"
}
latency_restored() {
    local before after
    # (an earlier run may have left it set)
    before="$(low_latency /dev/ttyUSB0 clear)" || return 1
    "$update" --port /dev/ttyUSB0 info >/dev/null
    after="$(low_latency /dev/ttyUSB0)" || return 1
    echo "low latency before $before, after $after;" \
        "latency_timer $(cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer)"
    [[ "$before" == "$after" ]]
}
check "the adapter's low-latency flag restored at close" "" latency_restored

echo "drivers: $passed passed, $failed failed, $expected_failures expected failures"
[[ $failed -eq 0 ]]
