// Linked into every test binary. The programs' defaults dial the devices'
// private addresses, so a test must never run on a machine's real network:
// refuse to start unless loopback is the only interface (scripts/isolated).
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct IsolationGuard {
    IsolationGuard()
    {
        struct if_nameindex *list = if_nameindex();
        if (!list) {
            std::fprintf(stderr, "test refused: cannot list network interfaces; run it through scripts/isolated\n");
            std::_Exit(3);
        }
        for (struct if_nameindex *i = list; i->if_index != 0 && i->if_name; ++i) {
            if (std::strcmp(i->if_name, "lo") != 0) {
                std::fprintf(stderr,
                             "test refused: network interface '%s' is present; run tests only inside "
                             "scripts/isolated (a namespace with loopback alone)\n",
                             i->if_name);
                if_freenameindex(list);
                std::_Exit(3);
            }
        }
        if_freenameindex(list);
    }
};

const IsolationGuard guard;

} // namespace
