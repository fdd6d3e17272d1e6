#!/usr/bin/env bash
# The editor's life in a host, for the format QV_FORMAT, as hosts live it and
# as careless ones do: opened and closed 100 times, some at once and some
# with the editor running its timers in between; two instances with their
# editors open together, one closed under the other; the plugin destroyed
# while its editor is open and attached (the order a careful host never
# uses), the empty view closed after, and a new instance's editor opened in
# the same process; for CLAP, shown again while shown and hidden. Each host
# must end cleanly: no crash, no error of the host's, no timer or fd left
# registered with it, nothing a sanitizer reports.
. "$(dirname "$0")/editor.sh"
deadline 150
start_display

# Opened and closed 100 times: half back to back, half with 50 ms of the
# editor's own timers and drawing in between.
host_start "$QV_FORMAT"
for i in $(seq 50); do send open close; done
for i in $(seq 50); do send open "wait 50" close; done
# Under a sanitizer each opening takes a good part of a second.
send ping
expect '^pong$' 100
closed=$(grep -c '^closed$' host.out || true)
[ "$closed" -eq 100 ] || fail "the editor was closed $closed times of 100"
host_quit

# Two instances, each with its editor open, in one process.
host_start "$QV_FORMAT" --instances 2 --open --audio on
for n in 1 2; do
  host_window "Quorvanelith editor host $n" "#$n " && window[$n]=$REPLY
  expect "^#$n opened "
done
sync_host
sleep 0.3
for n in 1 2; do
  colours "${window[$n]}" && [ "$REPLY" -gt 1 ] || fail "instance $n shows no editor"
done
send "#2 close" "#1 set output_gain 0.5" "wait 200" "#2 open" "#1 close" "wait 200"
expect '^#2 closed$'
expect '^#2 opened '
expect '^#1 closed$'
sync_host
host_quit

# Destroyed with the editor open, while it plays; the view left stays
# attached (the editor's timers run on) until the host closes it; then a new
# instance and its editor, in the same process.
host_start "$QV_FORMAT" --open --audio on
expect '^opened '
send "wait 300" destroy "wait 300"
expect '^destroyed$'
sync_host
send close new open "wait 300" "audio on" "wait 300"
expect '^closed$'
expect '^opened '
sync_host
host_quit

if [ "$QV_FORMAT" = clap ]; then
  # Shown again while shown, as hosts do when they bring a window back:
  # the editor still gives back every timer it took.
  host_start "$QV_FORMAT" --open
  send show show hide show hide hide show close
  expect '^closed$'
  host_quit
fi
finish
