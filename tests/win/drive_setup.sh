# Drives and a network share for the ConfiguredDrives tests, made in the run's prefix before the
# test program starts (scripts/wine-run runs this with WINEPREFIX and WINELOADER set):
#   A: and E: removable, F: CD-ROM, G: network, H: fixed on a file system of its own (/dev/shm
#   where there is one), and \\tarvserver\share.
set -eu
here=$WINEPREFIX/tarv-drives
mkdir -p "$here/a" "$here/e" "$here/f" "$here/g" "$here/h" "$here/share" "$WINEPREFIX/dosdevices/unc/tarvserver"
h_target=$here/h
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    h_target=/dev/shm
fi

drive() {
    ln -sfn "$2" "$WINEPREFIX/dosdevices/$1"
    "$WINELOADER" reg add 'HKLM\Software\Wine\Drives' /v "$1" /d "$3" /f >/dev/null 2>&1
}
drive a: "$here/a" floppy
drive e: "$here/e" floppy
drive f: "$here/f" cdrom
drive g: "$here/g" network
drive h: "$h_target" hd
ln -sfn "$here/share" "$WINEPREFIX/dosdevices/unc/tarvserver/share"
