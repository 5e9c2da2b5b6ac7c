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

// Adds the secrets a command's words carry (Wi-Fi keys, LTE password and PIN,
// correction-stream paths) to the process-wide set (secrets.h): every secret
// that goes to a device is known from then on.
void learnCommandSecrets(const std::vector<std::string>& words);

// The words of a command joined by single blanks, every secret masked: the
// history can be shown and logged.
std::string maskedCommandText(const std::vector<std::string>& words);
