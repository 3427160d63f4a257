#!/bin/sh
# Runs a test program inside a private D-Bus session with an unlocked desktop keyring, so that the
# tests never touch the user's own keyring. Usage: run_in_keyring_session.sh PROGRAM [ARGS...]
set -eu
if [ -z "${KEYSTEAD_IN_KEYRING_SESSION:-}" ]; then
    export KEYSTEAD_IN_KEYRING_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
daemon=
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
# An empty password creates and unlocks the "login" keyring without a prompt.
eval "$(echo | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon forks away from us; find it through the bus so that it ends with the test.
daemon=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
    awk '/uint32/ {print $2}')
status=0
"$@" || status=$?
exit $status
