#pragma once

class QProcess;

// Ends a child program the way the stop button does: asks it to terminate and
// kills it only when it still runs after `boundMs`, so that a program that
// writes its files on the way out (the local positioning software and its
// solution log) can finish them. The caller does not wait.
//
// Takes `process` over (it must have no parent any more) and deletes it once
// the program has ended. A program still ending when the application goes
// away is waited for there, within what is left of the bound.
void endProcess(QProcess* process, int boundMs);
