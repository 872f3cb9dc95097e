#!/usr/bin/env bash
# scripts/with-audio-loop on private server folders: the servers it starts
# (PulseAudio, and PipeWire with its Pulse server) are gone after the command,
# also when the command fails; a server that was running before is left
# running.
set -uo pipefail
root="$1"
runtime=$(mktemp -d /tmp/tonalyx-loop-test.XXXXXX)
pw_runtime=$(mktemp -d /tmp/tonalyx-pw-loop-test.XXXXXX)
export TONALYX_AUDIO_RUNTIME="$runtime" TONALYX_PIPEWIRE_RUNTIME="$pw_runtime"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$runtime/pulse/pid" ] && kill "$(cat "$runtime/pulse/pid")" 2>/dev/null
  [ -f "$pw_runtime/loop-pids" ] && kill $(cat "$pw_runtime/loop-pids") 2>/dev/null
  rm -rf "$runtime" "$pw_runtime"
  exit 1
}
answers() { XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1; }
pw_answers() { XDG_RUNTIME_DIR="$pw_runtime" pactl info >/dev/null 2>&1; }
pw_alive() {
  local pid
  for pid in $(cat "$pw_runtime/loop-pids" 2>/dev/null); do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}

# 1. A failing command: its exit code comes back, the servers it started are
#    gone. Both answered while it ran.
"$root/scripts/with-audio-loop" bash -c 'pactl info >/dev/null && [ "$XDG_RUNTIME_DIR" = "$TONALYX_AUDIO_RUNTIME" ] && XDG_RUNTIME_DIR="$TONALYX_PIPEWIRE_RUNTIME" pactl info | grep -q PipeWire && exit 3'
code=$?
[ "$code" -eq 3 ] || fail "exit code $code, expected 3 (the command's)"
pid=$(cat "$runtime/pulse/pid" 2>/dev/null || true)
# Gone when the script returns: it waits for what it stops.
if answers || { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }; then fail "daemon still running after a failed run"; fi
if pw_answers || pw_alive; then fail "PipeWire still running after a failed run"; fi

# 2. A succeeding command: the same.
"$root/scripts/with-audio-loop" true || fail "a succeeding command failed"
answers && fail "daemon still running after a good run"
pw_answers && fail "PipeWire still running after a good run"

# 3. A daemon running before is left alone.
XDG_RUNTIME_DIR="$runtime" TONALYX_AUDIO_RUNTIME="$runtime" "$root/scripts/audio-loop" >/dev/null || fail "could not start the daemon"
before=$(cat "$runtime/pulse/pid")
"$root/scripts/with-audio-loop" false
answers || fail "a daemon running before was stopped"
[ "$(cat "$runtime/pulse/pid")" = "$before" ] || fail "the daemon was replaced"
kill "$before"
for _ in $(seq 1 50); do kill -0 "$before" 2>/dev/null || break; sleep 0.1; done
rm -rf "$runtime" "$pw_runtime"
echo "PASS"
