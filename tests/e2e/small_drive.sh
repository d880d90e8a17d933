# A small drive S: for the disk-full test: a tmpfs of 4 MB mounted in the run's prefix and linked as
# a hard disk (scripts/wine-run runs "setup" before the test program as TARV_WINE_SETUP, with
# WINEPREFIX and WINELOADER set, and "teardown" after it as TARV_WINE_TEARDOWN). Where no tmpfs can
# be mounted (not root), there is no S: and the test says it skips.
set -u
dir=$WINEPREFIX/tarv-small-drive
case "${1:-setup}" in
setup)
    mkdir -p "$dir"
    if mount -t tmpfs -o size=4m tarv-small-drive "$dir" 2>/dev/null; then
        ln -sfn "$dir" "$WINEPREFIX/dosdevices/s:"
        "$WINELOADER" reg add 'HKLM\Software\Wine\Drives' /v s: /d hd /f >/dev/null 2>&1
    else
        echo "small_drive.sh: no tmpfs could be mounted here; the disk-full test skips" >&2
    fi
    ;;
teardown)
    if mountpoint -q "$dir"; then
        umount "$dir" 2>/dev/null || umount -l "$dir"
    fi
    ;;
esac
exit 0
