# A drive D: for the DriveRootInstall tests, linked into the run's prefix before the test program
# starts (scripts/wine-run runs this with WINEPREFIX and WINELOADER set).
set -eu
mkdir -p "$WINEPREFIX/tarv-drive-d"
ln -sfn "$WINEPREFIX/tarv-drive-d" "$WINEPREFIX/dosdevices/d:"
"$WINELOADER" reg add 'HKLM\Software\Wine\Drives' /v d: /d hd /f >/dev/null 2>&1
