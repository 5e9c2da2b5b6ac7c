#pragma once

#include <string>
#include <vector>

// One entry of the process-wide call history.
struct kortu_statistic {
    std::string operation;
    std::string command;  // the words joined by blanks, secrets masked
    bool success = false;
    bool connected = false;
    long millis = 0;

    std::string toString() const;
};

// The words of a command joined by single blanks, with secret values (Wi-Fi
// keys, LTE password and PIN, the user and password of "user:password@host")
// replaced by "****": the history can be shown and logged.
std::string maskedCommandText(const std::vector<std::string>& words);
