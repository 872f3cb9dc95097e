#!/usr/bin/env bash
# What the executables are linked with, by ldd: none with Qt's multimedia
# library or a library that cannot be found, and each one given after
# --pulse with libpulse (the sound server's client library).
#   linkage_test.sh [--pulse] FILE [[--pulse] FILE]...
set -uo pipefail
failed=0
checked=0
want_pulse=0
for arg in "$@"; do
  if [ "$arg" = --pulse ]; then
    want_pulse=1
    continue
  fi
  if ! libs=$(ldd "$arg" 2>&1); then
    echo "FAIL: ldd $arg: $libs" >&2
    failed=1
  else
    if grep -q "not found" <<<"$libs"; then
      echo "FAIL: $arg: $(grep "not found" <<<"$libs" | tr -s ' \t' ' ')" >&2
      failed=1
    fi
    if grep -q "libQt6Multimedia" <<<"$libs"; then
      echo "FAIL: $arg is linked with Qt's multimedia library" >&2
      failed=1
    fi
    if [ "$want_pulse" = 1 ] && ! grep -q "libpulse\.so" <<<"$libs"; then
      echo "FAIL: $arg is not linked with libpulse" >&2
      failed=1
    fi
  fi
  checked=$((checked + 1))
  want_pulse=0
done
[ "$checked" -gt 0 ] || { echo "FAIL: no executable given" >&2; exit 1; }
[ "$failed" = 0 ] && echo "$checked executables: linked as they should be"
exit "$failed"
