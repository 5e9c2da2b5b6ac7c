#pragma once

#include <QString>
#include <functional>

// How the live writer learns what the module offers: whether its
// remote-command service answers at all, and whether it hands out its own
// option file (then the module runs the newer input set-up).
enum class ModuleProbeResult { Unreachable, Answered, OptionFileServed };

using ModuleProbe = std::function<ModuleProbeResult(const QString& host)>;

// The real probe: "SYS.ping", then "Navigation.TUK.config.get" through the
// module's `KortuSystem` on port 5001. Both are short commands, so the
// command client's idle bound applies and a silent module cannot hang the
// caller.
ModuleProbe kortuModuleProbe();
