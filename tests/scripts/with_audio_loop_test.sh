#!/usr/bin/env bash
# scripts/with-audio-loop on a private daemon folder: the daemon it starts is
# gone after the command, also when the command fails; a daemon that was
# running before is left running.
set -uo pipefail
root="$1"
runtime=$(mktemp -d /tmp/tonalyx-loop-test.XXXXXX)
export TONALYX_AUDIO_RUNTIME="$runtime"
fail() { echo "FAIL: $*" >&2; [ -f "$runtime/pulse/pid" ] && kill "$(cat "$runtime/pulse/pid")" 2>/dev/null; rm -rf "$runtime"; exit 1; }
answers() { XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1; }

# 1. A failing command: its exit code comes back, the daemon it started is gone.
"$root/scripts/with-audio-loop" bash -c 'pactl info >/dev/null && [ "$XDG_RUNTIME_DIR" = "$TONALYX_AUDIO_RUNTIME" ] && exit 3'
code=$?
[ "$code" -eq 3 ] || fail "exit code $code, expected 3 (the command's)"
pid=$(cat "$runtime/pulse/pid" 2>/dev/null || true)
sleep 0.2
if answers || { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }; then fail "daemon still running after a failed run"; fi

# 2. A succeeding command: the same.
"$root/scripts/with-audio-loop" true || fail "a succeeding command failed"
answers && fail "daemon still running after a good run"

# 3. A daemon running before is left alone.
XDG_RUNTIME_DIR="$runtime" TONALYX_AUDIO_RUNTIME="$runtime" "$root/scripts/audio-loop" >/dev/null || fail "could not start the daemon"
before=$(cat "$runtime/pulse/pid")
"$root/scripts/with-audio-loop" false
answers || fail "a daemon running before was stopped"
[ "$(cat "$runtime/pulse/pid")" = "$before" ] || fail "the daemon was replaced"
kill "$before"
for _ in $(seq 1 50); do kill -0 "$before" 2>/dev/null || break; sleep 0.1; done
rm -rf "$runtime"
echo "PASS"
