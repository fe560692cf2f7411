#!/bin/sh
# The walk-through as a check (CTest): on a fresh home, the daemon started
# in the background, lessonary-walkthrough run over it with the simulated
# students, then the daemon left to end by itself once the app let go of it.
# Passes when the walk-through and the daemon end with status 0, none of
# the three programs' output holds a sanitizer report, the daemon logged no
# line at error level, and every folder under the home is 0700 and every
# file 0600.
#
# With --quit-mid-class the app quits in the middle of the class (a class
# running, shares arriving, Lock in flight): the daemon, whose class still
# runs, is then stopped with SIGTERM and must end with status 0, and the
# students left running are ended.
#
#   check_walkthrough.sh DAEMON WALKTHROUGH STUDENTS [--quit-mid-class]
set -u
daemon_program=$1
walkthrough_program=$2
students_program=$3
mode=${4:-}

LESSONARY_HOME=$(mktemp -d "${TMPDIR:-/tmp}/lessonary-walkthrough-check-XXXXXX") || exit 1
export LESSONARY_HOME
daemon_pid=""
stop_students() {
  [ -f "$LESSONARY_HOME/walkthrough-students.pid" ] || return 0
  students_pid=$(cat "$LESSONARY_HOME/walkthrough-students.pid")
  rm -f "$LESSONARY_HOME/walkthrough-students.pid"
  [ -n "$students_pid" ] || return 0
  # The walk-through that quits mid-class leaves them held (stopped).
  kill -CONT "$students_pid" 2>/dev/null || return 0
  kill -INT "$students_pid" 2>/dev/null || return 0
  tries=0
  while kill -0 "$students_pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
      kill -KILL "$students_pid" 2>/dev/null
      return 0
    fi
    sleep 0.1
  done
}
cleanup() {
  stop_students
  if [ -n "$daemon_pid" ] && kill -0 "$daemon_pid" 2>/dev/null; then
    kill -KILL "$daemon_pid"
    wait "$daemon_pid" 2>/dev/null
  fi
  rm -rf "$LESSONARY_HOME"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

show_logs() {
  for log in walkthrough.out walkthrough.err walkthrough-students.out mentorixd.log; do
    echo "--- $log ---"
    cat "$LESSONARY_HOME/$log" 2>/dev/null
  done
}
fail() {
  echo "FAILED: $1"
  show_logs
  exit 1
}

socket="$LESSONARY_HOME/run/mentorixd.sock"
# This script's own logs are made private first, so that the modes checked
# at the end are the programs' own.
(umask 077 && : >"$LESSONARY_HOME/mentorixd.log" && : >"$LESSONARY_HOME/walkthrough.out" &&
  : >"$LESSONARY_HOME/walkthrough.err") || fail "making the logs"
"$daemon_program" 2>>"$LESSONARY_HOME/mentorixd.log" &
daemon_pid=$!
tries=0
until [ -S "$socket" ]; do
  kill -0 "$daemon_pid" 2>/dev/null || fail "the daemon ended before it listened"
  tries=$((tries + 1))
  [ "$tries" -lt 300 ] || fail "the daemon did not listen within 30 s"
  sleep 0.1
done

start=$(date +%s)
if [ "$mode" = --quit-mid-class ]; then
  "$walkthrough_program" --students "$students_program" --quit-mid-class >>"$LESSONARY_HOME/walkthrough.out" \
    2>>"$LESSONARY_HOME/walkthrough.err" || fail "the app ended with status $? as it quit in the middle of the class"
  # The class still runs on the daemon: it is stopped as the system stops it.
  stop_students
  kill -TERM "$daemon_pid"
  tries=0
  while kill -0 "$daemon_pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "the daemon did not end within 30 s of SIGTERM"
    sleep 0.1
  done
else
  "$walkthrough_program" --students "$students_program" >>"$LESSONARY_HOME/walkthrough.out" \
    2>>"$LESSONARY_HOME/walkthrough.err" || fail "the walk-through ended with status $?"
  # With no class running and the app gone, the daemon ends by itself.
  tries=0
  while kill -0 "$daemon_pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "the daemon did not end by itself within 30 s of the app's quit"
    sleep 0.1
  done
fi
status=0
wait "$daemon_pid" || status=$?
daemon_pid=""
[ "$status" -eq 0 ] || fail "the daemon ended with status $status"

if grep -l -E 'ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' \
  "$LESSONARY_HOME/walkthrough.err" "$LESSONARY_HOME/walkthrough-students.out" "$LESSONARY_HOME/mentorixd.log" 2>/dev/null; then
  fail "a sanitizer report (in the file named above)"
fi
if [ "$mode" = --quit-mid-class ]; then
  echo "The app quit in the middle of the class cleanly in $(($(date +%s) - start)) s; the daemon ended with status 0."
  exit 0
fi
# A healthy class logs nothing at error level ("<date> <time> <level> ...").
if awk '$3 == "error" || $3 == "fault" { found = 1; print } END { exit !found }' "$LESSONARY_HOME/mentorixd.log"; then
  fail "the daemon logged the lines above at error level"
fi
# Everything under the home is the user's alone.
loose=$(find "$LESSONARY_HOME" \( -type d ! -perm 0700 \) -o \( -type f ! -perm 0600 \))
[ -z "$loose" ] || fail "not 0700 folders and 0600 files: $(ls -ld $loose)"
echo "The walk-through passed in $(($(date +%s) - start)) s; the daemon ended by itself with status 0."
