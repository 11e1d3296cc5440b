#pragma once
// One block of a transfer task: a contiguous byte range of the file, moved by one request.
#include "Model/KVField.h"

#include <QList>
#include <QtGlobal>
#include <limits>
#include <memory>

// Every block holds this many bytes, except the last of a file, which holds the rest.
inline constexpr qint64 KVNetworkTaskBlockSize = 262144;
// The largest file whose blocks can all be numbered.
inline constexpr qint64 KVNetworkTaskMaxByteCount =
    qint64(std::numeric_limits<qint32>::max()) * KVNetworkTaskBlockSize;

class KVNetworkTaskBlock;
class KVNetworkTaskBlockList;
using KVNetworkTaskBlockPtr = std::shared_ptr<KVNetworkTaskBlock>;

class KVNetworkTaskBlock
{
public:
    KVNetworkTaskBlock() = default;
    KVNetworkTaskBlock(const KVNetworkTaskBlock &) = delete;
    KVNetworkTaskBlock &operator=(const KVNetworkTaskBlock &) = delete;

    // The blocks of a file of byteCount bytes, in file order; none for 0 or less and above
    // KVNetworkTaskMaxByteCount.
    static KVNetworkTaskBlockList split(qint64 byteCount);

    KV_FIELD(qint32, ID, setID) // block number, also its position in the task's blocks
    KV_FIELD(qint32, index, setIndex)
    KV_FIELD(qint64, byteSize, setByteSize)
    KV_FIELD(qint64, start, setStart) // offset of the first byte in the file
    KV_FIELD(qint64, end, setEnd)     // start + byteSize, exclusive
    KV_FIELD(bool, isFinished, setIsFinished)

private:
    mutable std::mutex m_fieldLock;
};

// The blocks of a file, each made from its number when asked for, so that a list of any length
// (a server may claim any size up to KVNetworkTaskMaxByteCount) costs memory only for the blocks
// held somewhere, such as those of requests in flight. A block still held is given out again (the
// same record); one no longer held is made anew. A value type: copies share the blocks.
class KVNetworkTaskBlockList
{
public:
    KVNetworkTaskBlockList() = default; // no blocks
    // The blocks of a file of byteCount bytes; none for 0 or less and above KVNetworkTaskMaxByteCount.
    explicit KVNetworkTaskBlockList(qint64 byteCount);

    qint64 byteCount() const;
    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // Null outside [0, size()).
    KVNetworkTaskBlockPtr value(qsizetype i) const;
    KVNetworkTaskBlockPtr at(qsizetype i) const { return value(i); }
    KVNetworkTaskBlockPtr operator[](qsizetype i) const { return value(i); }
    KVNetworkTaskBlockPtr first() const { return value(0); }
    KVNetworkTaskBlockPtr last() const { return value(size() - 1); }

    class const_iterator
    {
    public:
        const_iterator(const KVNetworkTaskBlockList *list, qsizetype i) : m_list(list), m_i(i) {}
        KVNetworkTaskBlockPtr operator*() const { return m_list->value(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }
        bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

    private:
        const KVNetworkTaskBlockList *m_list;
        qsizetype m_i;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
