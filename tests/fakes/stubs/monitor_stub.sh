#!/bin/sh
# Stand-in for the monitor (bin/Zelvo_GUI.App): records its arguments and
# working folder in monitor.log there, and runs until SIGTERM.
trap 'echo "terminated" >> monitor.log; exit 0' TERM
{
    echo "args:$*"
    echo "cwd:$(pwd)"
} > monitor.log
while :; do sleep 0.05; done
