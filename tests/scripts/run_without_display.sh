#!/usr/bin/env bash
# run.sh on a machine without a display: one line that says a desktop session is needed and
# how to get one, a failing exit status, and nothing installed or built before it.
# Usage: run_without_display.sh PATH/TO/run.sh
set -uo pipefail

run_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of run.sh whose install step only leaves a mark, so reaching it is visible and
# nothing is installed.
mkdir -p "$work/scripts"
cp "$run_sh" "$work/run.sh"
cat >"$work/scripts/install-deps.sh" <<'STUB'
#!/bin/sh
touch "$(dirname "$0")/../installed"
exit 3
STUB
chmod +x "$work/run.sh" "$work/scripts/install-deps.sh"

failures=0
fail() {
    echo "FAIL ($1): $2"
    failures=$((failures + 1))
}

# case | environment given to run.sh | reaches the install step
cases=(
    "no DISPLAY|-u DISPLAY|no"
    "empty DISPLAY|DISPLAY=|no"
    "Wayland only|-u DISPLAY WAYLAND_DISPLAY=wayland-0|no"
    "a DISPLAY|DISPLAY=:99|yes"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name envs reaches <<<"$entry"
    rm -f "$work/installed"
    # shellcheck disable=SC2086
    out=$(env -u WAYLAND_DISPLAY $envs "$work/run.sh" 2>&1 </dev/null)
    rc=$?
    if [ "$reaches" = no ]; then
        [ "$rc" -ne 0 ] || fail "$name" "exit status 0"
        [ ! -e "$work/installed" ] || fail "$name" "went on to install before saying a display is needed"
        [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$name" "not one line: $out"
        case "$out" in *"desktop session"*"xvfb-run -a ./run.sh"*) ;; *) fail "$name" "no hint: $out" ;; esac
    else
        [ -e "$work/installed" ] || fail "$name" "stopped before installing: $out"
        [ "$rc" -eq 3 ] || fail "$name" "exit status $rc, not the install step's 3"
    fi
done

[ "$failures" -eq 0 ] && echo "all cases pass"
exit $((failures > 0))
