#!/bin/sh
# Stand-in for the local positioning software (unix_tuk_x64_*D_RTCM_mGNSS):
# reports how it was started, writes a small solution log where the option
# file's second output names one, and runs until SIGTERM.
trap 'echo "tuk stub: terminated"; exit 0' TERM
echo "tuk stub: args: $*"
echo "tuk stub: cwd: $(pwd)"
echo "tuk stub: on stderr" >&2
echo "tuk stub: état prêt"
sol=$(sed -n 's/^outstr2-path *=\(output_data\/.*\)$/\1/p' configs/ZELVO.conf 2>/dev/null)
if [ -n "$sol" ]; then
    mkdir -p "$(dirname "$sol")" && printf 'TUKSOL' > "$sol" && echo "tuk stub: wrote $sol"
fi
while :; do sleep 0.05; done
