#pragma once

class Clock;
class HttpClients;
class NodePwdMgr;

// What node calls need besides their arguments: the shared client
// instances, the tokens, and the time stamped on received node lists. The
// start-up code owns all three for the life of the process.
struct NodeCallContext
{
    HttpClients& clients;
    NodePwdMgr& pwdMgr;
    const Clock& clock;
};
