/*
 * Runs one fake device for a whole test object: initTestCase() creates it, init() resets it and
 * applies prepare() before each test function, and cleanupTestCase() deletes it. CommaLocale
 * replaces the global C++ locale for its lifetime, and joinedOptions() flattens a request's
 * options into one text.
 */
#include "config_test_support.h"

#include <QtTest>

DeviceFixture::DeviceFixture(const std::string& addr) : fake::DevicePeer(addr)
{
    system = std::make_unique<KortuSystem>(addr);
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

namespace {
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

// The new locale owns the facet and deletes it; global() returns the replaced locale, which the
// destructor restores.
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
