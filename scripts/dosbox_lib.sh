# DOSBox under a virtual X server, for the DOS tests (scripts/dos_test.sh and
# scripts/dos_machines_test.sh source this). The sourcing script sets test_name, the
# prefix of its lines, before; every process started here is ended by its id.

xvfb= dosbox_pid=

fail() { echo "$test_name: FAIL: $*" >&2; exit 1; }

need_tools() { # tool...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$test_name: $tool is missing (scripts/deps.sh dos installs it)" >&2; exit 1; }
  done
}

# dosbox_conf MACHINE DRIVE_C CAPTURES SOUND MAPPER COMMAND...: the configuration, on
# standard output. SOUND is opl (an AdLib and no other sound, at 22,050 Hz) or none;
# MAPPER a mapper file, or "" for DOSBox's own bindings. Fixed cycles, so that runs
# compare; the commands run from drive C, then DOSBox exits.
dosbox_conf() {
  local machine=$1 drive=$2 captures=$3 sound=$4 mapper=$5
  shift 5
  printf '[sdl]\nfullscreen=false\noutput=surface\n'
  [ -z "$mapper" ] || printf 'mapperfile=%s\n' "$mapper"
  printf '[dosbox]\nmachine=%s\nmemsize=4\ncaptures=%s\n' "$machine" "$captures"
  printf '[cpu]\ncore=normal\ncputype=386\ncycles=fixed 40000\n[mixer]\n'
  if [ "$sound" = opl ]; then
    printf 'nosound=false\nrate=22050\n[sblaster]\nsbtype=none\noplmode=opl2\noplrate=22050\n'
  else
    printf 'nosound=true\n[sblaster]\nsbtype=none\n'
  fi
  printf '[gus]\ngus=false\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[midi]\nmpu401=none\n'
  printf '[autoexec]\nmount c "%s"\nc:\n' "$drive"
  printf '%s\n' "$@" exit
}

# start_display WORK: a virtual X server for the rest of the script, its log in WORK.
# A display number nobody uses: the server picks it and writes it when it is ready.
# -noreset: otherwise the server starts over when its last client leaves (a DOSBox that
# ends), and a client that comes during that finds no display.
start_display() {
  Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$1/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$1/display")
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}

# start_dosbox HOME CONF LOG: DOSBox in the background, bounded to two minutes. It keeps
# its own settings file under HOME: a fresh one in the test's folder.
start_dosbox() {
  HOME=$1 SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$2" -noconsole >"$3" 2>&1 &
  dosbox_pid=$!
}

# Ends DOSBox and the X server, those still running.
stop_dosbox() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}

wait_for() { # file, tenths of a second: false when DOSBox ends first or time runs out
  local i
  for ((i = 0; i < $2; ++i)); do [ -e "$1" ] && return 0; kill -0 "$dosbox_pid" 2>/dev/null || return 1; sleep 0.1; done
  return 1
}

# The DOSBox window, found by its class and focused: the keys sent after it go to it.
# Once a program has ended in it the search may find it no more, so a session with
# several programs focuses it once, at the start.
focus_dosbox() {
  local window
  window=$(timeout 20 xdotool search --sync --class dosbox | head -1)
  [ -n "$window" ] || fail "no DOSBox window"
  timeout 10 xdotool windowfocus --sync "$window" || fail "the DOSBox window took no focus"
}

send_key() { timeout 10 xdotool key "$@"; } # [--clearmodifiers] KEY: to the focused window, through XTEST
