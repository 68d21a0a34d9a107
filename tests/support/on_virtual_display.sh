#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb), for programs that open windows in
# the tests (a console window under Wine):
#   on_virtual_display.sh COMMAND [ARGUMENT...]
# The display is made before the command and ended after it; the exit status is the command's.
set -u
xvfb=${XVFB:-Xvfb}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Xvfb picks a display number that is free and writes it to descriptor 3.
"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" \
  </dev/null >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "on_virtual_display.sh: $xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$(head -n1 "$scratch/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
