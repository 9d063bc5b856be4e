// A datagram on the nearby port, as anybody on the network may send it:
// reading refuses or gives a record within the limits, and that record
// written out reads back the same.
#include "peers/nearbywire.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<NearbyDatagram> read = NearbyWire::read(datagram);
    if (!read)
        return 0;
    const NearbyNode& node = read->node;
    if (node.nodeUuid.isEmpty() || node.port == 0)
        std::abort();
    for (const QString* field : { &node.nodeUuid, &node.nodeName, &node.nodePlat, &node.ip }) {
        if (field->size() > NearbyWire::kMaxFieldLength)
            std::abort();
    }
    const std::optional<NearbyDatagram> again
        = NearbyWire::read(NearbyWire::write(read->query ? NearbyWire::kQuery : NearbyWire::kAnnounce, node));
    if (!again || again->query != read->query || again->node.nodeUuid != node.nodeUuid
        || again->node.nodeName != node.nodeName || again->node.nodePlat != node.nodePlat
        || again->node.ip != node.ip || again->node.port != node.port)
        std::abort();
    return 0;
}
