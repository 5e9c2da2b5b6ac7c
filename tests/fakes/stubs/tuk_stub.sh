#!/bin/sh
# Stand-in for the local positioning software (unix_tuk_x64_*D_RTCM_mGNSS):
# reports how it was started, writes a solution log where the option file's
# second output names one, and runs until SIGTERM. With the fake solution
# stream at hand (ZELVO_FAKE_SOLUTION_STREAM, or the path that the build
# fills in when it copies this script into run/), the log is a minute of
# real solutions and the live solutions go to 127.0.0.1:6001 for the monitor
# while it runs; without it the log is a short marker.
stream=${ZELVO_FAKE_SOLUTION_STREAM:-@FAKE_SOLUTION_STREAM@}
live=
trap 'echo "tuk stub: terminated"; [ -n "$live" ] && kill "$live" 2>/dev/null; exit 0' TERM
echo "tuk stub: args: $*"
echo "tuk stub: cwd: $(pwd)"
echo "tuk stub: on stderr" >&2
echo "tuk stub: état prêt"
sol=$(sed -n 's/^outstr2-path *=\(output_data\/.*\)$/\1/p' configs/ZELVO.conf 2>/dev/null)
if [ -n "$sol" ]; then
    mkdir -p "$(dirname "$sol")" || exit 1
    if [ -x "$stream" ]; then
        "$stream" --write-recording "$sol" --seconds 60 >/dev/null
    else
        printf 'TUKSOL' > "$sol"
    fi && echo "tuk stub: wrote $sol"
fi
if [ -x "$stream" ]; then
    "$stream" --address 127.0.0.1 --port 6001 >/dev/null &
    live=$!
    echo "tuk stub: solutions on 127.0.0.1:6001"
fi
while :; do sleep 0.05; done
