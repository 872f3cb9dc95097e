#!/usr/bin/env bash
# The test executables that write the settings store and the music folder,
# started with HOME and XDG_CONFIG_HOME on a folder of this script: after
# them that folder holds nothing, so the user's own settings are never read
# or written by a test run.
set -uo pipefail
build="$1"
home=$(mktemp -d /tmp/tonalyx-user-home.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen
"$build/tests/ui/settings_store_test" >/dev/null || { echo "FAIL: settings_store_test failed" >&2; exit 1; }
"$build/tests/ui/main_window_test" --gtest_filter="*Settings*:*FirstStart*" >/dev/null ||
  { echo "FAIL: a test executable failed" >&2; exit 1; }
left=$(find "$home" -mindepth 1 ! -path "$home/.config" | head -5)
[ -z "$left" ] || { echo "FAIL: the tests wrote into the user's home: $left" >&2; exit 1; }
echo "user's home untouched"
