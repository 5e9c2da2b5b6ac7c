#pragma once

// Shared pieces of the configuration-client tests: a stateful fake module on
// its own loopback address (device_peer.h), stdout capture (stdout_capture.h)
// and a decimal-comma locale.

#include <QObject>

#include <locale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device_peer.h"
#include "stdout_capture.h"
#include "korturequest.h"
#include "kortusystem.h"

// The fake module with the stateful device plugged in, and a facade for it.
// Port 5001 is fixed by the facade, so every test file takes its own address.
struct DeviceFixture : fake::DevicePeer {
    explicit DeviceFixture(const std::string& address);

    std::unique_ptr<KortuSystem> system;
};

// Base of the test objects that share one DeviceFixture: it starts once per
// test file, and every test function begins with nothing recorded and no key
// switched. The fixture's address is the test file's own.
class DeviceTestCase : public QObject {
    Q_OBJECT

protected:
    explicit DeviceTestCase(std::string address) : m_address(std::move(address)) {}
    // Device state every test function starts from, applied after the reset.
    virtual void prepare(fake::DeviceState&) {}

    DeviceFixture* f = nullptr;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

private:
    std::string m_address;
};

using fake::StdoutCapture;

// A global C++ locale with "," as decimal point and "." grouping every three
// digits, like de_DE (which this machine may not have installed).
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();

private:
    std::locale m_previous;
};

// The words of a request after the operation, joined by single blanks.
std::string joinedOptions(const fake::Request& request);
