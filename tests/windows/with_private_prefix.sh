#!/usr/bin/env bash
# Runs COMMAND with a private view of the 32-bit wine prefix in the virtual machine's guest,
# for a win32 ring test that maps COM ports of its own (the dialog's session, the
# contention cases) and so must not touch the prefix the other suites share.
#
#   with_private_prefix.sh NAME SOURCE-PREFIX -- COMMAND...
#
# The view is /tmp/drusel-NAME/wineprefix, an overlay over the source whose changes go to a
# tmpfs of its own (a copy would not fit: the prefix is 590 MB), made afresh each run with
# its COM links removed; DRUSEL_WIN32_PREFIX (script/win32-run's), WINEPREFIX and
# DRUSEL_DIALOG_PREFIX (the dialog's runner's) name it.
# A DRUSEL_WIN32_PREFIX already set is the source (script/test names the ring's prefix that
# way). Root in the guest only (it mounts).
set -euo pipefail
name="$1" source="${DRUSEL_WIN32_PREFIX:-$2}"
shift 2
[[ "${1:-}" == -- ]] && shift
if [[ ! -f "$source/.drusel-ready" ]]; then
    echo "with_private_prefix: no ready prefix at $source (script/win32-run makes it)" >&2
    exit 1
fi
if [[ "${DRUSEL_VM:-}" != 1 ]]; then
    echo "with_private_prefix: runs in the script/vm-run guest only" >&2
    exit 1
fi
view="/tmp/drusel-$name"
umount -l "$view/wineprefix" 2>/dev/null || true
umount -l "$view/changes" 2>/dev/null || true
rm -rf "$view"
mkdir -p "$view/wineprefix" "$view/changes"
mount -t tmpfs tmpfs "$view/changes"
mkdir -p "$view/changes/upper" "$view/changes/work"
mount -t overlay overlay -o "lowerdir=$source,upperdir=$view/changes/upper,workdir=$view/changes/work" "$view/wineprefix"
rm -f "$view"/wineprefix/dosdevices/com*
export DRUSEL_WIN32_PREFIX="$view/wineprefix" WINEPREFIX="$view/wineprefix" DRUSEL_DIALOG_PREFIX="$view/wineprefix"
# A first start brings up the prefix's server and services. They outlive it and keep the
# descriptors it had, so they get none of the test's: CTest waits for its output to close.
timeout 240 "$(dirname "$0")/../../script/win32-run" cmd /c exit </dev/null >/dev/null 2>&1 || {
    echo "with_private_prefix: the first wine start in $view/wineprefix failed or hung" >&2
    exit 1
}
exec "$@"
