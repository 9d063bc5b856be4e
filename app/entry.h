#pragma once

#include "app/commandline.h"
#include "platform/platformservices.h"

// The application library's two exported functions. The host calls the
// entry once the toolkit application exists, then runs the event loop when
// it answers kWharflineRunEventLoop (any other answer is the process's exit
// code), and calls the exit function when the loop has ended, while the
// platform services it handed in still exist.
inline constexpr int kWharflineRunEventLoop = -1;
inline constexpr const char* kWharflineEntryName = "wharfline_app_main";
inline constexpr const char* kWharflineExitName = "wharfline_app_exit";

extern "C" {
// arguments: UTF-8, without the program name.
using WharflineEntry = int (*)(int argc, const char* const* argv, PlatformServices* services);
// Destroys the application's managers.
using WharflineExit = void (*)();
}
