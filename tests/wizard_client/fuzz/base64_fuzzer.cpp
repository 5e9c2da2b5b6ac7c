// libFuzzer target for the Base64 decoder (and its encoder): on valid text it
// must give what QByteArray::fromBase64 gives, the encoder what toBase64
// gives, and a text written in pieces must decode as it does whole, failures
// included. A difference calls abort().
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base64.h"
#include "fuzz_split.h"

namespace {

constexpr size_t kMaxPieceBytes = 97;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "base64_fuzzer: %s\n", what);
    std::abort();
}

struct Decoded {
    QByteArray bytes;
    bool error = false;
    std::string firstMessage;
    bool operator==(const Decoded &o) const
    {
        return bytes == o.bytes && error == o.error && firstMessage == o.firstMessage;
    }
};

Decoded whole(const std::string &text)
{
    ErrorTracker tracker;
    const auto bytes = Base64Decoder::decode(text, tracker);
    return {QByteArray(reinterpret_cast<const char *>(bytes->data()), int(bytes->size())), tracker.hasError(),
            tracker.peekNextMessage()};
}

// As a result event arrives: written in pieces, given up at the first failure.
Decoded streamed(const std::string &text, const std::vector<size_t> &pieces)
{
    auto sink = std::make_shared<VectorOutput>();
    Decoded d;
    {
        Base64Decoder decoder(sink);
        size_t at = 0;
        for (size_t len : pieces) {
            const int r = decoder.write(reinterpret_cast<const unsigned char *>(text.data()) + at, len);
            at += len;
            if (r != 0)
                break;
        }
        decoder.close();
        d.error = decoder.hasError();
        d.firstMessage = decoder.peekNextMessage();
    }
    const auto bytes = sink->getData();
    d.bytes = QByteArray(reinterpret_cast<const char *>(bytes->data()), int(bytes->size()));
    return d;
}

// Strict RFC 4648: whole groups of the alphabet, "=" only as the last one or two.
bool strictlyValid(const std::string &text)
{
    if (text.size() % 4 != 0)
        return false;
    size_t pads = 0;
    while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=')
        ++pads;
    for (size_t i = 0; i + pads < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    return true;
}

void checkText(const std::string &text, const uint8_t *data, size_t size)
{
    const Decoded w = whole(text);
    const std::vector<size_t> pieces = fuzzsplit::pieces(data, size, kMaxPieceBytes);
    // The pieces were cut for the input; stretch or cut them to the text.
    std::vector<size_t> cut;
    size_t at = 0;
    for (size_t i = 0; at < text.size(); ++i) {
        size_t len = i < pieces.size() ? pieces[i] : text.size() - at;
        if (len > text.size() - at)
            len = text.size() - at;
        cut.push_back(len);
        at += len;
    }
    if (!(streamed(text, cut) == w))
        fail("decoding in pieces differs from decoding whole");

    if (!strictlyValid(text))
        return;
    const QByteArray qtText = QByteArray::fromRawData(text.data(), int(text.size()));
    const auto qt = QByteArray::fromBase64Encoding(qtText, QByteArray::AbortOnBase64DecodingErrors);
    if (qt.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return; // stricter than the check above (none known); nothing to compare
    if (w.error)
        fail("valid Base64 was refused");
    if (w.bytes != qt.decoded)
        fail("valid Base64 decoded unlike QByteArray::fromBase64");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), int(size));

    // The encoder, and its text back through the decoder.
    auto sink = std::make_shared<VectorOutput>();
    {
        std::shared_ptr<Output> out = sink;
        Base64Encoder encoder(out);
        size_t at = 0;
        for (size_t len : fuzzsplit::pieces(data, size, kMaxPieceBytes)) {
            if (encoder.write(data + at, len) != 0)
                fail("the encoder refused bytes");
            at += len;
        }
        encoder.close();
    }
    const auto encoded = sink->getData();
    const std::string text(encoded->begin(), encoded->end());
    if (QByteArray::fromStdString(text) != raw.toBase64())
        fail("encoding differs from QByteArray::toBase64");
    const Decoded back = whole(text);
    if (back.error || back.bytes != raw)
        fail("decoding an encoded text does not give the bytes back");

    // The input as text, as a device might send it.
    checkText(std::string(reinterpret_cast<const char *>(data), size), data, size);

    // The input mapped onto the alphabet: always valid, padded by its last byte.
    std::string valid;
    for (size_t i = 0; i + 4 <= size; i += 4)
        for (size_t k = 0; k < 4; ++k)
            valid.push_back(kAlphabet[data[i + k] & 63]);
    if (!valid.empty() && size % 4 != 0) {
        const size_t pads = 1 + data[size - 1] % 2;
        valid.replace(valid.size() - pads, pads, pads, '=');
    }
    checkText(valid, data, size);
    return 0;
}
