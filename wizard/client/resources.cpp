/*
 * Turns mapped inputs into the upload section of a request and decodes result events into mapped
 * outputs. Inputs have to be mapped before the first prepareUploads(), which reads each one once
 * for its CRC and size; writeResourceSection() then hands the text to a sink piece by piece,
 * reading stamped files a second time and taking other inputs from memory. processOutputEvent()
 * works in the other direction, one event at a time. Failures gather in the error trackers of the
 * inputs, the outputs and the object itself, with the first upload and first decoding failure also
 * kept as text.
 */
#include "resources.h"

#include "base64.h"

namespace {

// Appends straight into the section text, so a large upload is not copied twice.
class StringOutput : public Output {
public:
    explicit StringOutput(std::string& target) : m_target(target) {}
    using Output::write;
    int write(const unsigned char* buffer, std::size_t count) override
    {
        if (m_closed || !buffer)
            return -1;
        m_target.append(reinterpret_cast<const char*>(buffer), count);
        return 0;
    }
    void close() override { m_closed = true; }

private:
    // Held by reference: the string has to outlive this output and any encoder that writes to it.
    std::string& m_target;
    bool m_closed = false;
};

// Passes decoded bytes on to a result output without closing it: the output
// lives for the whole request, one decoder lives for one event.
class KeepOpenOutput : public Output {
public:
    explicit KeepOpenOutput(std::shared_ptr<Output> target) : m_target(std::move(target)) {}
    using Output::write;
    int write(const unsigned char* buffer, std::size_t count) override { return m_target->write(buffer, count); }
    void close() override {}

private:
    std::shared_ptr<Output> m_target;
};

constexpr std::size_t kUploadReadBytes = 1024 * 1024;

}  // namespace

void Resources::mapUploadInput(std::string name, std::shared_ptr<Input> input)
{
    if (!input) {
        m_own.reportError("Resources could not map nullpointer as input for identifier " + name);
        return;
    }
    // Mapping a name again replaces its input but keeps its place in the upload order, so a name
    // is never listed twice.
    if (m_inputs.find(name) == m_inputs.end())
        m_names.push_back(name);
    m_inputs[name] = std::move(input);
}

std::shared_ptr<Input> Resources::mapUploadInputFile(std::string name, std::string path)
{
    auto input = std::make_shared<FileInput>(path);
    m_paths[name] = path;
    mapUploadInput(std::move(name), input);
    return input;
}

void Resources::mapResultOutput(std::string name, std::shared_ptr<Output> output)
{
    if (!output) {
        m_own.reportError("Resources could not map nullpointer as result output for identifier " + name);
        return;
    }
    // The key drops the first character of the name, so "-file" is found by the event type "file".
    // An empty name is kept as it is, because substr(1) would throw on it.
    m_outputs[name.empty() ? name : name.substr(1)] = std::move(output);
}

std::shared_ptr<Output> Resources::mapResultOutputFile(std::string name, std::string path)
{
    auto output = std::make_shared<FileOutput>(path);
    mapResultOutput(std::move(name), output);
    return output;
}

std::string Resources::encodeAllResources()
{
    std::string section;
    prepareUploads();
    // This sink never refuses data, so a failure shows only in uploadError(), not in the returned
    // text.
    writeResourceSection([&section](const char* data, std::size_t size) {
        section.append(data, size);
        return true;
    });
    return section;
}

std::string Resources::prepareUploads()
{
    // Inputs are read to their end and closed below, so a second pass over them is not possible;
    // later calls return the stored outcome.
    if (m_isPrepared)
        return m_uploadError;
    m_isPrepared = true;
    if (m_names.empty())
        return m_uploadError;  // most requests upload nothing: no read buffer for them
    std::vector<unsigned char> chunk(kUploadReadBytes);
    for (const auto& name : m_names) {
        Input& input = *m_inputs[name];
        Prepared prepared;
        auto path = m_paths.find(name);
        // The path alone is not enough: it stays behind when a name mapped to a file is later
        // mapped to another kind of input.
        const bool rereadable = path != m_paths.end() && dynamic_cast<FileInput*>(&input) != nullptr;
        if (rereadable && static_cast<FileInput&>(input).stamp(prepared.stamp))
            prepared.path = path->second;
        if (input.hasError() && m_uploadError.empty())
            m_uploadError = input.peekNextMessage();  // could not be opened
        std::unique_ptr<Base64Encoder> encoder;
        // An empty path means the input cannot be read again, so its Base64 text is kept in
        // memory. For a stamped file this pass yields only the size and the CRC, whatever the
        // file's length.
        if (prepared.path.empty())
            encoder = std::make_unique<Base64Encoder>(std::make_shared<StringOutput>(prepared.encoded));
        for (;;) {
            const long n = input.read(chunk.data(), chunk.size());
            if (n < 0) {
                m_own.reportError("Could not read input");
                if (m_uploadError.empty())
                    m_uploadError = input.hasMessage() ? input.peekNextMessage() : "Could not read input " + name;
                break;
            }
            if (n == 0)
                break;
            prepared.size += uint64_t(n);
            if (encoder && encoder->write(chunk.data(), std::size_t(n)) != 0)
                m_own.reportError("Could not write to Base64Encoder");
        }
        if (encoder)
            encoder->close();
        prepared.crc = input.getCrc32();
        FileStamp after;
        // The CRC holds only for the content just read, so the stamp has to be the same before and
        // after reading. An earlier error is kept, as it is the likelier cause.
        if (!prepared.path.empty() && (!static_cast<FileInput&>(input).stamp(after) || !(after == prepared.stamp)) &&
            m_uploadError.empty())
            m_uploadError = "Upload file changed while it was read: " + prepared.path;
        input.close();
        m_prepared[name] = std::move(prepared);
    }
    return m_uploadError;
}

// Writes all names first, then one block per name in the same order. False means either that the
// sink refused data, which stops the writing at once, or that a file no longer matches its first
// pass.
bool Resources::writeResourceSection(const std::function<bool(const char*, std::size_t)>& sink)
{
    if (m_names.empty())
        return true;
    prepareUploads();
    std::string text;
    for (const auto& name : m_names) {
        text += "<resourceNames>";
        text += name;
        text += "</resourceNames>";
    }
    if (!sink(text.data(), text.size()))
        return false;
    bool ok = true;
    std::vector<unsigned char> chunk(kUploadReadBytes);
    for (const auto& name : m_names) {
        const Prepared& prepared = m_prepared[name];
        text = "<resources><key>" + name + "</key><crc32>" + std::to_string(prepared.crc) + "</crc32><rawData>";
        if (!sink(text.data(), text.size()))
            return false;
        if (prepared.path.empty()) {
            if (!prepared.encoded.empty() && !sink(prepared.encoded.data(), prepared.encoded.size()))
                return false;
        } else if (prepared.size > 0) {
            // Second pass: encode and hand on chunk by chunk. The CRC was taken in
            // the first pass; the file's stamp shows that it is still that file.
            FileInput again(prepared.path);
            again.setCrcEnabled(false);
            FileStamp before, after;
            const bool sameBefore = again.stamp(before) && before == prepared.stamp;
            uint64_t size = 0;
            text.clear();
            // Room for one full chunk: 1048576 / 3 * 4 gives 1398100, and the 8 extra cover the
            // rounded-off group, since 1048576 bytes encode to 1398104 characters.
            text.reserve(kUploadReadBytes / 3 * 4 + 8);
            auto textSink = std::make_shared<StringOutput>(text);
            Base64Encoder encoder(textSink);
            for (;;) {
                const long n = again.read(chunk.data(), chunk.size());
                if (n <= 0)
                    break;
                size += uint64_t(n);
                encoder.write(chunk.data(), std::size_t(n));
                if (!sink(text.data(), text.size()))
                    return false;
                // The sink has taken this text; without clearing, the next round would send it
                // again.
                text.clear();
            }
            // Closing may still add the last group, so the remaining text is handed on afterwards.
            encoder.close();
            if (!text.empty() && !sink(text.data(), text.size()))
                return false;
            // A failed read also ends the loop above and shows up here as a smaller size. The
            // bytes are already with the sink, so the block is still closed and the next names
            // follow, but the result is false.
            if (!sameBefore || size != prepared.size || !again.stamp(after) || !(after == prepared.stamp)) {
                if (m_uploadError.empty())
                    m_uploadError = "Upload file changed while it was sent: " + prepared.path;
                m_own.reportError(m_uploadError);
                ok = false;
            }
        }
        text = "</rawData></resources>";
        if (!sink(text.data(), text.size()))
            return false;
    }
    return ok;
}

void Resources::processOutputEvent(const std::string& type, const std::string& data)
{
    auto it = m_outputs.find(type);
    if (it == m_outputs.end()) {
        m_own.reportError("Resources: there is no mapped output with identifier " + type);
        return;
    }
    // Decoded straight into the output, one event at a time: a long download
    // never sits in memory.
    ErrorTracker decodeErrors;
    {
        // A fresh decoder for each event means that each event's data has to be complete Base64 by
        // itself. Its messages are collected before it goes out of scope.
        Base64Decoder decoder(std::make_shared<KeepOpenOutput>(it->second));
        decoder.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        decoder.close();
        while (decoder.hasMessage())
            decodeErrors.reportError(decoder.readNextMessage());
    }
    if (decodeErrors.hasError()) {
        // Peeked before the loop below consumes the messages. Only the first decoding failure is
        // kept here, while all messages go to the object's own tracker.
        if (m_resultError.empty())
            m_resultError = "invalid Base64 in result " + type + ": " + decodeErrors.peekNextMessage();
        while (decodeErrors.hasMessage())
            m_own.reportError(decodeErrors.readNextMessage());
    }
}

std::string Resources::uploadError() const { return m_uploadError; }

std::string Resources::resultError() const
{
    // An output's own error, such as a failed write, goes before a decoding error.
    for (const auto& o : m_outputs)
        if (o.second->hasError())
            return o.second->hasMessage() ? o.second->peekNextMessage() : "result " + o.first + " failed";
    return m_resultError;
}

// Searches inputs, then outputs, then the object's own tracker, and returns the first match or
// null. The order decides whose message readNextMessage() takes first.
template <typename F>
ErrorTracker* Resources::firstTracker(F&& predicate)
{
    for (auto& i : m_inputs)
        if (predicate(*i.second))
            return i.second.get();
    for (auto& o : m_outputs)
        if (predicate(*o.second))
            return o.second.get();
    return predicate(m_own) ? &m_own : nullptr;
}

template <typename F>
const ErrorTracker* Resources::firstTracker(F&& predicate) const
{
    // The cast only reuses the search above, which changes nothing itself; the result is const
    // again.
    return const_cast<Resources*>(this)->firstTracker(std::forward<F>(predicate));
}

bool Resources::hasError() const
{
    return firstTracker([](const ErrorTracker& t) { return t.hasError(); }) != nullptr;
}

bool Resources::hasOverflow() const
{
    return firstTracker([](const ErrorTracker& t) { return t.hasOverflow(); }) != nullptr;
}

bool Resources::hasMessage() const
{
    return firstTracker([](const ErrorTracker& t) { return t.hasMessage(); }) != nullptr;
}

std::string Resources::readNextMessage()
{
    // The search starts over on each call, so one tracker is emptied before the next gets its
    // turn. An empty string is returned when no message is left.
    ErrorTracker* t = firstTracker([](const ErrorTracker& t) { return t.hasMessage(); });
    return t ? t->readNextMessage() : std::string();
}
