# Sourced by ./run's helpers and scripts/desktop-tests: a virtual X display
# of our own. start_xvfb sets XVFB_PID and XVFB_DISPLAY; stop_xvfb ends it.

# start_xvfb WIDTHxHEIGHT: Xvfb picks a free display number and writes it to
# a file we hand it as a descriptor.
start_xvfb() {
  local size=${1:-1280x800} number_file
  number_file=$(mktemp)
  Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp 5>"$number_file" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 1 200); do
    if [ -s "$number_file" ]; then
      XVFB_DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
      rm -f "$number_file"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  echo "Xvfb did not start" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  fi
}
