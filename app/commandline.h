#pragma once

#include <cstring>

// The subcommands, which the host must tell apart before it loads the
// application library: a command never opens a window.
namespace CommandLine {
inline constexpr const char* kCommands[] = { "devices", "ls", "get", "send", "clip", "connect", "status" };
// The program's own options that take a value in the next argument.
inline constexpr const char* kValueOptions[] = { "--data-dir", "--interfaces", "--node-password", "--connect",
    "--share-text", "--download", "--upload" };

inline bool isCommand(const char* arg)
{
    for (const char* command : kCommands) {
        if (std::strcmp(arg, command) == 0)
            return true;
    }
    return false;
}

inline bool takesValue(const char* arg)
{
    for (const char* option : kValueOptions) {
        if (std::strcmp(arg, option) == 0)
            return true;
    }
    return false;
}

// The index of the subcommand in argv[0..argc), or -1: the first argument
// that is not an option (nor an option's value) names it, git style.
inline int commandIndex(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return -1;
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            return isCommand(argv[i]) ? i : -1;
        if (takesValue(argv[i]))
            ++i;
    }
    return -1;
}
}
