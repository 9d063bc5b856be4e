// Connection codes as a user types them: decoding must refuse or give an
// address, and an address must encode back to the code it came from.
#include "peers/iputils.h"

#include <cstdlib>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString code = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ComExeResult<QString> ip = IPUtils::codeToIPStr(code);
    if (!ip.isSuccess())
        return 0;
    // Trailing "a"s are high zero digits: the shortest spelling (none at all
    // for 0.0.0.0) is the one that comes back.
    QString shortest = code;
    while (shortest.endsWith(QLatin1Char('a')))
        shortest.chop(1);
    if (IPUtils::ipStrToCode(*ip.data()) != shortest)
        std::abort();
    return 0;
}
