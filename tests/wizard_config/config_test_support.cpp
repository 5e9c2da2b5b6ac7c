#include "config_test_support.h"

#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

DeviceFixture::DeviceFixture(const std::string& addr) : address(addr), module(addr, 5001)
{
    module.setHandler(device.handler());
    m_started = module.start();
    if (!m_started)
        std::cerr << "fake module did not start on " << addr << ": " << module.lastError() << std::endl;
    system = std::make_unique<KortuSystem>(addr);
}

DeviceFixture::~DeviceFixture()
{
    module.stop();
}

std::vector<std::string> DeviceFixture::operations() const
{
    std::vector<std::string> ops;
    for (const auto& r : module.requests())
        ops.push_back(r.operation());
    return ops;
}

std::vector<fake::Request> DeviceFixture::requestsOf(const std::string& operation) const
{
    std::vector<fake::Request> out;
    for (const auto& r : module.requests())
        if (r.operation() == operation)
            out.push_back(r);
    return out;
}

void DeviceFixture::reset()
{
    module.waitForIdle(5000);
    module.clearRequests();
    module.clearScripts();
    device.clearKeySwitches();
}

void DeviceTestCase::initTestCase()
{
    f = new DeviceFixture(m_address);
    QVERIFY(f->started());
}

void DeviceTestCase::cleanupTestCase() { delete f; }

void DeviceTestCase::init()
{
    f->reset();
    f->device.modify([this](fake::DeviceState& s) { prepare(s); });
}

StdoutCapture::StdoutCapture()
{
    char name[] = "/tmp/zelvo_stdout_XXXXXX";
    const int fd = mkstemp(name);
    m_path = name;
    std::cout.flush();
    std::fflush(stdout);
    m_saved = dup(1);
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

std::string StdoutCapture::finish()
{
    if (m_saved < 0)
        return std::string();
    std::cout.flush();
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
    m_saved = -1;
    std::string out;
    if (FILE* f = std::fopen(m_path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    unlink(m_path.c_str());
    return out;
}

namespace {
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

CommaLocale::CommaLocale() : m_previous(std::locale::global(std::locale(std::locale::classic(), new CommaPunct)))
{
}

CommaLocale::~CommaLocale()
{
    std::locale::global(m_previous);
}

std::string joinedOptions(const fake::Request& request)
{
    std::string text;
    for (const auto& w : request.options()) {
        if (!text.empty())
            text += ' ';
        text += w;
    }
    return text;
}
