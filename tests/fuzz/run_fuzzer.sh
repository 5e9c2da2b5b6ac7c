#!/bin/sh
# run_fuzzer.sh NAME FUZZER WORKDIR SECONDS SUMMARYDIR [libFuzzer options...]
# Runs one libFuzzer target on WORKDIR/corpus for SECONDS and prints one line:
# executions, coverage (cov/ft of libFuzzer's last status line) and findings
# (inputs it kept in WORKDIR/artifacts this run). The line also goes to
# SUMMARYDIR/NAME.txt. Fails when the target found something.
set -u
if [ $# -lt 5 ]; then
    echo "usage: run_fuzzer.sh NAME FUZZER WORKDIR SECONDS SUMMARYDIR [options...]" >&2
    exit 2
fi
name=$1 fuzzer=$2 work=$3 seconds=$4 summary=$5
shift 5
mkdir -p "$work/artifacts" "$summary" || exit 2
log="$work/last-run.log"
stamp="$work/.started"
: > "$stamp"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" \
    "$work/corpus" > "$log" 2>&1
rc=$?

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
last=$(grep -E '^#[0-9]+[[:space:]].*cov: ' "$log" | tail -n 1)
cov=$(printf '%s\n' "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
ft=$(printf '%s\n' "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
found=$(find "$work/artifacts" -type f -newer "$stamp" | sort)
if [ -n "$found" ]; then
    findings=$(printf '%s\n' "$found" | wc -l | tr -d ' ')
    findings="$findings ($(printf '%s\n' "$found" | xargs -n 1 basename | tr '\n' ' ' | sed 's/ $//'))"
else
    findings=0
fi
line="$name: ${seconds} s, executions ${execs:-?}, cov ${cov:-?}, ft ${ft:-?}, findings $findings"
printf '%s\n' "$line" > "$summary/$name.txt"

if [ $rc -ne 0 ] || [ -n "$found" ]; then
    tail -n 80 "$log"
    echo "$line"
    echo "$name: exit code $rc; the full log is $log"
    exit 1
fi
echo "$line"
