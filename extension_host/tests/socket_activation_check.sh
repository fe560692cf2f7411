#!/bin/sh
# The daemon started by the admin socket, as the user unit
# mentorixd-varnix.socket starts it: systemd-socket-activate holds the socket
# of a fresh home and passes it on, round after round, to the next daemon
# when a connection comes (as systemd keeps a socket unit listening between
# runs of its service). Checks that a tool command starts the daemon and is
# answered, that the daemon ends by itself once no app needs it (an app's
# activity assertion given up with no keep-alive), that the next command
# starts it again and is answered, that with JOURNAL_STREAM naming its
# standard error every log line carries the journal's level prefix, and that
# a socket of another home is refused (and the tool that woke the daemon
# says so).
#   socket_activation_check.sh DAEMON TOOL
# Every wait is bounded; status 0 when every step passed.
set -u

if [ "${1:-}" = "--serve" ]; then
  # The socket holder's side (the listening socket is descriptor 3): one
  # daemon per round, each started by the next connection.
  daemon=$2 work=$3
  # systemd-socket-activate passes on only the variables it is told to.
  while [ ! -e "$work/stop" ]; do
    # shellcheck disable=SC2016
    sh -c 'echo $$ >"$1/daemon.pid"; LISTEN_PID=$$ exec systemd-socket-activate -E LESSONARY_HOME \
      -E LESSONARY_LOG_LEVEL -E JOURNAL_STREAM "$2"' sh "$work" "$daemon"
    status=$?
    echo "$status" >>"$work/ends"
    # A daemon that failed would fail again at each connection.
    [ "$status" -eq 0 ] || exit 1
  done
  exit 0
fi

daemon=$1 tool=$2
command -v systemd-socket-activate >/dev/null 2>&1 || { echo "systemd-socket-activate is missing (package systemd)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/lessonary-activation-XXXXXX") || exit 1
holder=""
cleanup() {
  touch "$work/stop"
  [ ! -s "$work/daemon.pid" ] || kill "$(cat "$work/daemon.pid")" 2>/dev/null
  [ -z "$holder" ] || kill "$holder" 2>/dev/null
  [ -z "$holder" ] || wait "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- daemon log"
  cat "$work/daemon.log"
  exit 1
}
# wait_for SECONDS CONDITION...: polls the condition, a bound rather than a wait.
wait_for() {
  tries=$(($1 * 10))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
count() {
  n=$(grep -c -- "$2" "$1" 2>/dev/null)
  echo "${n:-0}"
}
starts_are() { [ "$(count "$work/daemon.log" 'socket passed by the service manager')" -eq "$1" ]; }
ends_are() { [ "$(count "$work/ends" '')" -eq "$1" ]; }
logged() { grep -q -- "$1" "$work/daemon.log"; }

export LESSONARY_HOME="$work/home"
export LESSONARY_LOG_LEVEL=info
socket=$LESSONARY_HOME/run/mentorixd.sock
# The unit's DirectoryMode: the socket's folders are made before the daemon runs.
mkdir -p "$LESSONARY_HOME/run" && chmod 700 "$LESSONARY_HOME" "$LESSONARY_HOME/run" || exit 1
: >"$work/daemon.log"
JOURNAL_STREAM=$(stat -c '%d:%i' "$work/daemon.log")
export JOURNAL_STREAM
systemd-socket-activate -l "$socket" -E LESSONARY_HOME -E LESSONARY_LOG_LEVEL -E JOURNAL_STREAM /bin/sh "$0" --serve "$daemon" "$work" 2>>"$work/daemon.log" &
holder=$!
wait_for 30 test -S "$socket" || fail "nothing listens on $socket"
# The daemon is not started until someone connects.
starts_are 0 || fail "the daemon started before the first connection"

out=$("$tool" mxk c fetch 2>&1) || fail "the first fetch (started by it): $out"
starts_are 1 || fail "the first fetch did not start one daemon"

# An app's assertion given up with no keep-alive: nothing needs the daemon.
"$tool" mxk lc aa >"$work/assert.out" 2>&1 &
assert=$!
wait_for 60 logged "ACQUIRING ACTIVITY ASSERTION" || fail "the activity assertion was not taken"
kill -INT "$assert"
wait "$assert"
wait_for 60 ends_are 1 || fail "the daemon did not end once unneeded"
[ "$(cat "$work/ends")" = 0 ] || fail "the daemon ended with status $(cat "$work/ends")"
logged "Shutting down after keep-alive timeout" || fail "the daemon did not say why it ended"
test -S "$socket" || fail "the socket went with the daemon"

out=$("$tool" mxk c create -n Physics 2>&1) || fail "the command after the idle exit: $out"
starts_are 2 || fail "the command after the idle exit did not start the daemon again"
out=$("$tool" mxk c fetch -v 2>&1) || fail "the fetch after it: $out"
echo "$out" | grep -q Physics || fail "the class made after the restart is not listed: $out"

# Journal lines only: each with its level's prefix, none with a time.
if grep -v -e '^<[0-7]>' -e '^Listening on ' -e '^Communication attempt ' -e '^Execing ' -e '^Received [0-9]* descriptors' "$work/daemon.log" | grep -q .; then
  fail "lines without the journal's level prefix"
fi
grep -q '^<6>' "$work/daemon.log" || fail "no info line in the journal's form"
# A socket of another home is refused, named, rather than served for the
# wrong home (a unit whose path and $LESSONARY_HOME disagree).
other=$work/other
mkdir -p "$other/run" && chmod 700 "$other" "$other/run" || exit 1
systemd-socket-activate -l "$other/run/mentorixd.sock" -E LESSONARY_HOME "$daemon" 2>"$work/other.log" &
refuser=$!
wait_for 30 test -S "$other/run/mentorixd.sock" || fail "nothing listens for the other home"
LESSONARY_HOME=$other "$tool" mxk c fetch >/dev/null 2>"$work/woke.err" && fail "a daemon served the socket of another home"
# The tool that woke it says that the daemon refused to start and where its
# log is, not only that the connection went.
grep -q "refused to start or failed while starting. Its log says why" "$work/woke.err" ||
  fail "the tool did not say that the daemon refused to start: $(cat "$work/woke.err")"
wait "$refuser"
refused=$?
[ "$refused" -eq 1 ] || fail "the daemon given another home's socket ended with $refused"
grep -q "passed the socket $other/run/mentorixd.sock, not a listening socket at $socket" "$work/other.log" ||
  fail "the refusal does not name both sockets: $(cat "$work/other.log")"
echo "socket activation: 2 starts, 1 idle exit, every line with its level, another home's socket refused"
exit 0
