#!/usr/bin/env bash
# The run of a test program (cmake/wine-test) fails at once, naming the
# crash and the test, when the program crashes or ends early; it passes a
# program whose tests all pass. Usage: crash_check.sh WINE_TEST PROBE_EXE
set -uo pipefail
wine_test="$1"
probe="$2"
status=0

# case expect(pass|fail) what-the-output-must-say
while read -r name expect says; do
  start=$(date +%s)
  out="$(timeout 120 "$wine_test" "$probe" --gtest_also_run_disabled_tests \
    "--gtest_filter=CrashProbe.DISABLED_$name" 2>&1)"
  rc=$?
  took=$(($(date +%s) - start))
  verdict=fail
  [ "$rc" -eq 0 ] && verdict=pass
  if [ "$verdict" != "$expect" ]; then
    echo "FAIL $name: the run gave $verdict (exit $rc), expected $expect"
    echo "$out" | tail -20
    status=1
  elif [ "$rc" -eq 124 ] || [ "$took" -gt 60 ]; then
    echo "FAIL $name: took ${took} s (a debugger waiting?)"
    status=1
  elif [ -n "$says" ] && ! grep -qF -- "$says" <<<"$out"; then
    echo "FAIL $name: the output does not say \"$says\""
    echo "$out" | tail -20
    status=1
  else
    echo "ok   $name: $verdict in ${took} s"
  fi
done <<'CASES'
Passes pass
Fails fail
StackOverflow fail CRASHED: stack overflow (0xc00000fd) at
NullPointer fail CRASHED: access violation (0xc0000005) at
NullPointerInAThread fail during CrashProbe.DISABLED_NullPointerInAThread
UncaughtExceptionInAThread fail uncaught C++ exception: thrown where nobody catches it
EndsEarlyWithZero fail ended without saying every test passed
CASES
exit $status
