/*
 * Sends one request to a port on the loopback address and gathers the text its two callbacks
 * receive, both joined and in order of arrival. The file helpers work in binary mode, so bytes
 * pass unchanged.
 */
#include "client_test_support.h"

#include <fstream>
#include <iterator>

kortu_res_t runWords(const std::vector<std::string>& words, uint16_t port, Collected* collected)
{
    // These pointers refer into `words`, which must stay unchanged until the request is done.
    std::vector<const char*> argv;
    for (const auto& w : words)
        argv.push_back(w.c_str());
    KortuRequest request("127.0.0.1", port, int(argv.size()), argv.data());
    Collected scratch;
    Collected& c = collected ? *collected : scratch;
    return request.dispatchEvents(
        [&c](std::string text) {
            c.out += text;
            c.outChunks.push_back(text);
            c.order.push_back("out");
        },
        [&c](std::string text) {
            c.err += text;
            c.order.push_back("err");
        });
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
