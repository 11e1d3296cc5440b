#include "Model/KVNetworkTaskBlock.h"

QList<KVNetworkTaskBlockPtr> KVNetworkTaskBlock::split(qint64 byteCount)
{
    QList<KVNetworkTaskBlockPtr> blocks;
    if (byteCount < 1 || byteCount > KVNetworkTaskMaxByteCount)
        return blocks;
    const qint64 count = byteCount / KVNetworkTaskBlockSize + (byteCount % KVNetworkTaskBlockSize ? 1 : 0);
    blocks.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        auto block = std::make_shared<KVNetworkTaskBlock>();
        const qint64 start = i * KVNetworkTaskBlockSize;
        const qint64 size = qMin(KVNetworkTaskBlockSize, byteCount - start);
        block->setID(i);
        block->setStart(start);
        block->setByteSize(size);
        block->setEnd(start + size);
        blocks.append(std::move(block));
    }
    return blocks;
}
