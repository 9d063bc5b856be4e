#pragma once

#include "platform/platformservices.h"

// The application library's one exported entry. The host calls it once the
// toolkit application exists, then runs the event loop when it answers
// kWharflineRunEventLoop; any other answer is the process's exit code.
inline constexpr int kWharflineRunEventLoop = -1;
inline constexpr const char* kWharflineEntryName = "wharfline_app_main";

extern "C" {
// arguments: UTF-8, without the program name.
using WharflineEntry = int (*)(int argc, const char* const* argv, PlatformServices* services);
}
