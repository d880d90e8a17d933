# Shared helpers of the scripts in this folder (sourced, not run).
#
# Wine is always called through its loaders, never through /usr/bin/wine: that wrapper prefers the
# 32-bit loader even where the kernel cannot execute it.

TARV_WINE_DIR=/usr/lib/wine
TARV_WINE_OVERRIDES="winemenubuilder.exe=d;mshtml="

# The Wine loader for an architecture (32 or 64).
tarv_wine_loader() {
    case "$1" in
        32) echo "$TARV_WINE_DIR/wine" ;;
        64) echo "$TARV_WINE_DIR/wine64" ;;
        *) echo "unknown Wine architecture: $1" >&2; return 1 ;;
    esac
}

# The wineserver binary. One 64-bit server serves 32-bit and 64-bit prefixes alike.
tarv_wineserver() {
    local s
    for s in "$TARV_WINE_DIR/wineserver64" "$TARV_WINE_DIR/wineserver32"; do
        if [ -x "$s" ] && "$s" --version >/dev/null 2>&1; then
            echo "$s"
            return 0
        fi
    done
    echo "no runnable wineserver in $TARV_WINE_DIR" >&2
    return 1
}

# Succeeds when programs of this architecture can run under Wine here. On failure it prints the
# reason on stdout. The 32-bit loader is a 32-bit Linux program: some kernels cannot execute those.
tarv_wine_arch_works() {
    local arch=$1 loader out
    loader=$(tarv_wine_loader "$arch") || return 1
    if [ ! -x "$loader" ]; then
        echo "$loader is not installed"
        return 1
    fi
    if ! out=$("$loader" --version 2>&1); then
        echo "$loader: ${out##*: }"
        return 1
    fi
}

# tarv_check_prefix PREFIX [HOME]: refuses prefixes that are unset, relative, or ~/.wine (of HOME,
# of $HOME and of the user's home in the password database).
tarv_check_prefix() {
    local prefix=${1:-} home
    case "$prefix" in
        "") echo "refusing to run Wine: WINEPREFIX is unset" >&2; return 1 ;;
        /*) ;;
        *) echo "refusing to run Wine: WINEPREFIX '$prefix' is not absolute" >&2; return 1 ;;
    esac
    for home in "${2:-}" "${HOME:-}" "$(getent passwd "$(id -u)" | cut -d: -f6)"; do
        if [ -n "$home" ] && [ "${prefix%/}" = "${home%/}/.wine" ]; then
            echo "refusing to run Wine in $home/.wine" >&2
            return 1
        fi
    done
}
