#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "errortracker.h"
#include "streams.h"

// The files of one request: uploads that travel in the request document as
// Base64 with a CRC-32, and result outputs that receive the Base64 pieces of
// "out..." events. Failures are reported into trackers, never thrown.
class Resources {
public:
    void mapUploadInput(std::string name, std::shared_ptr<Input> input);
    std::shared_ptr<Input> mapUploadInputFile(std::string name, std::string path);
    void mapResultOutput(std::string name, std::shared_ptr<Output> output);
    std::shared_ptr<Output> mapResultOutputFile(std::string name, std::string path);

    // The resource section of the request document; empty without uploads.
    std::string encodeAllResources();

    // Sending in two passes, so a large upload never sits in memory and a file
    // that cannot be read whole fails the call before any byte is sent:
    // prepareUploads() reads every upload through once (CRC-32, size) and
    // returns the first problem (empty when all are readable);
    // writeResourceSection() then streams the section to `sink`, reading the
    // files again, and returns false when the sink refused or a file no longer
    // matched the first pass (the request must then not be completed).
    std::string prepareUploads();
    bool writeResourceSection(const std::function<bool(const char*, std::size_t)>& sink);
    // Decodes one result event and appends its bytes to the output named by `type`.
    void processOutputEvent(const std::string& type, const std::string& data);

    // Why an upload cannot be sent as it is (file not opened, read failed); empty when all is well.
    std::string uploadError() const;
    // Why a result file is incomplete (not created, write failed, bad Base64); empty when all is well.
    std::string resultError() const;

    bool hasError() const;
    bool hasOverflow() const;
    bool hasMessage() const;
    std::string readNextMessage();

private:
    template <typename F>
    ErrorTracker* firstTracker(F&& predicate);
    template <typename F>
    const ErrorTracker* firstTracker(F&& predicate) const;

    ErrorTracker m_own;
    std::vector<std::string> m_names;
    std::map<std::string, std::shared_ptr<Input>> m_inputs;
    std::map<std::string, std::shared_ptr<Output>> m_outputs;
    struct Prepared {
        uint32_t crc = 0;
        uint64_t size = 0;
        std::string path;     // re-read while sending; empty: `encoded` holds the text
        FileStamp stamp;      // the file as the first pass found it
        std::string encoded;  // Base64 of an input that cannot be read twice
    };
    std::map<std::string, std::string> m_paths;
    std::map<std::string, Prepared> m_prepared;
    bool m_isPrepared = false;
    std::string m_uploadError;
    std::string m_resultError;
};
