#pragma once

// On the Linux accessibility bus (AT-SPI), a check in front of Qt's bridge:
// it refuses, with an error reply, the calls Qt 6.4's bridge would crash on
// (a call with fewer arguments than its method takes, Properties.GetAll),
// and keeps the offsets and lengths of the others to what the text holds, so
// that no call a client sends can stop or stall the program. Call it once;
// it takes its place in front of the bridge whenever accessibility turns on.
void guardAccessibilityBus();
