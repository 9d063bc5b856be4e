#pragma once

class Clock;
class Connectivity;
class NetworkInterfaces;
class SingleInstanceGuard;

// The platform facilities the host creates and hands to the application.
// The host owns them; they outlive the application.
struct PlatformServices
{
    NetworkInterfaces* networkInterfaces = nullptr;
    Connectivity* connectivity = nullptr;
    SingleInstanceGuard* singleInstanceGuard = nullptr;
    Clock* clock = nullptr;
};
