# Sourced by the scripts that run Windows programs under Wine. Makes a fresh
# 64-bit prefix with Windows 10 settings; the caller is on a display of its
# own (xvfb-run).
#   make_wine_prefix <prefix folder> <home folder> <setup log>
# Exports WINEPREFIX, HOME and the other Wine settings; on failure prints the
# log and exits. No Wine server is left running.

make_wine_prefix() {
  export WINEPREFIX="$1"
  # Sound goes to ALSA's null device, set up in a home of the tests' own: no
  # sound server is reached or started, and the machine's sound stays untouched.
  export HOME="$2"
  local log="$3"
  rm -rf "$HOME"
  mkdir -p "$HOME"
  cat >"$HOME/.asoundrc" <<'EOF_ALSA'
pcm.!default { type null }
EOF_ALSA
  export PULSE_SERVER="unix:$HOME/no-sound-server"
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko installer dialogs: the tests need neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  # A server left behind by an earlier run that was killed goes first.
  if [[ -d "$WINEPREFIX" ]]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
  fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  : >"$log"

  wine_prefix_step "creating the Wine prefix" "$log" wineboot -i
  wine_prefix_step "setting Windows 10" "$log" wine winecfg -v win10
  # A crash prints its backtrace and ends instead of opening a dialog. With no
  # window manager on the display, windows are unmanaged: hiding one then does
  # not wait for a manager that never answers.
  local settings="$WINEPREFIX/drive_c/pelmoran-test-settings.reg"
  cat >"$settings" <<'EOF_REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"="alsa"
EOF_REG
  wine_prefix_step "writing the test settings" "$log" wine regedit /S 'C:\pelmoran-test-settings.reg'
  # Wine's own processes (the desktop, the tray) started before the settings:
  # the next server starts them again with the settings in place.
  wineserver -k || true
  timeout 30 wineserver -w || true
}

# $1 what, $2 log, the rest: the command.
wine_prefix_step() {
  local what="$1" log="$2"
  shift 2
  if ! timeout --kill-after=10 180 "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "$(basename "$0"): $what failed" >&2
    exit 1
  fi
}
