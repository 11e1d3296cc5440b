/*
 * Encrypts and decrypts bytes or text with a 16-round DES variant. The constructor builds the
 * expansion table and sets m_valid; encrypt() and decrypt() check that flag, derive the subkeys
 * once per call and then work through the data block by block. encryptUseDES() and decryptUseDES()
 * wrap them with the UTF-8 and hex conversions. Blocks travel as 64-bit integers with the first
 * byte on top, and loadBlock(), storeBlock() and permute() all rely on that order. No method
 * changes the object after construction, so one encoder can serve calls with different keys.
 */
#include "Protocol/DesEncode.h"

#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The FIPS 46 tables; bit 1 is the most significant bit of the input.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
constexpr std::uint8_t kFinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                                38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                                36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                                34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Only a starting point: feistel() reads the copy in m_expansion, where the constructor may have
// replaced one entry.
constexpr std::uint8_t kPublishedExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kPermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                               10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                               63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                               14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The steps add up to 28, the width of a half, so after the last round both halves are back at
// their first values.
constexpr std::uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box holds four rows of 16 values end to end, looked up as row * 16 + column. The lines here
// wrap elsewhere and do not show the rows.
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit i (from the most significant) is input bit table[i] of an inBits-wide value.
template <std::size_t N> std::uint64_t permute(std::uint64_t in, int inBits, const std::uint8_t (&table)[N])
{
    // The result is N bits wide, at the low end. With inBits 32, entry 1 shifts by 31 and picks
    // the top bit, entry 32 shifts by 0 and picks the lowest. Entries must lie within 1 to inBits
    // for the shift to be valid.
    std::uint64_t out = 0;
    for (std::uint8_t bit : table)
        out = (out << 1) | ((in >> (inBits - bit)) & 1);
    return out;
}

std::uint64_t loadBlock(const char *bytes)
{
    std::uint64_t block = 0;
    // Without the unsigned cast, a byte from 0x80 up would widen to a negative number where char
    // is signed and overwrite the bytes already loaded.
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | std::uint8_t(bytes[i]);
    return block;
}

void storeBlock(std::uint64_t block, char *bytes)
{
    // Runs from the last byte back, as the lowest bits belong there.
    for (int i = 7; i >= 0; --i, block >>= 8)
        bytes[i] = char(block & 0xFF);
}

} // namespace

DesEncode::DesEncode()
    : DesEncode(KVConfig::shared().desExpansionVariant())
{}

DesEncode::DesEncode(const QString &expansionVariant)
{
    std::copy(std::begin(kPublishedExpansion), std::end(kPublishedExpansion), m_expansion.begin());
    const QString variant = expansionVariant.trimmed();
    // Text of nothing but white space has been trimmed and counts as empty too.
    if (variant.isEmpty()) {
        m_valid = true;
        return;
    }
    const QStringList parts = variant.split(u':');
    bool entryOk = false, bitOk = false;
    // Unless there are exactly two parts, both flags stay false and the variant is malformed.
    const int entry = parts.size() == 2 ? parts[0].toInt(&entryOk) : 0;
    const int bit = parts.size() == 2 ? parts[1].toInt(&bitOk) : 0;
    // The ranges guard the array index below and the shift in feistel(). With "12:5", entry 12
    // selects bit 5 instead of the published bit 9; "49:1" is refused.
    m_valid = entryOk && bitOk && entry >= 1 && entry <= 48 && bit >= 1 && bit <= 32;
    if (m_valid)
        m_expansion[entry - 1] = std::uint8_t(bit);
    else
        kvLog(QStringLiteral("des_expansion_variant is malformed (want \"<entry>:<bit>\"): %1").arg(variant));
}

DesEncode::Subkeys DesEncode::subkeys(const QByteArray &key)
{
    // A longer key is cut, so only its first 8 bytes count; a 3-byte key gets five zero bytes.
    QByteArray key8 = key.left(8);
    key8.append(8 - key8.size(), '\0');
    const std::uint64_t permuted = permute(loadBlock(key8.constData()), 64, kPermutedChoice1);
    std::uint32_t c = std::uint32_t(permuted >> 28) & 0x0FFFFFFF;
    std::uint32_t d = std::uint32_t(permuted) & 0x0FFFFFFF;
    const auto rotate = [](std::uint32_t half, int by) {
        // Bits leaving the top of the 28 come back at the bottom: 0x8000000 rotated by 1 gives
        // 0x0000001. The mask clears what was shifted above them.
        return ((half << by) | (half >> (28 - by))) & 0x0FFFFFFF;
    };
    Subkeys keys{};
    for (int round = 0; round < 16; ++round) {
        // The halves carry over from round to round, so the keys can only be made in this order;
        // decryptBlock() reads the finished array backwards.
        c = rotate(c, kRotations[round]);
        d = rotate(d, kRotations[round]);
        keys[round] = permute((std::uint64_t(c) << 28) | d, 56, kPermutedChoice2);
    }
    return keys;
}

std::uint32_t DesEncode::feistel(std::uint32_t r, std::uint64_t subkey) const
{
    // Widens the 32 bits of r to 48, the width of the subkey.
    std::uint64_t expanded = 0;
    for (std::uint8_t bit : m_expansion)
        expanded = (expanded << 1) | ((r >> (32 - bit)) & 1);
    expanded ^= subkey;
    std::uint32_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        // Box 0 takes the top six bits (shift 42), box 7 the lowest six (shift 0).
        const unsigned six = unsigned(expanded >> (42 - 6 * box)) & 0x3F;
        // The outer two bits give the row and the middle four the column: 101101 gives row 3 and
        // column 6, so index 54.
        const unsigned row = ((six & 0x20) >> 4) | (six & 1);
        const unsigned column = (six >> 1) & 0x0F;
        substituted = (substituted << 4) | kSBoxes[box][row * 16 + column];
    }
    return std::uint32_t(permute(substituted, 32, kPermutation));
}

std::uint64_t DesEncode::encryptBlock(std::uint64_t block, const Subkeys &keys) const
{
    const std::uint64_t permuted = permute(block, 64, kInitialPermutation);
    std::uint32_t l = std::uint32_t(permuted >> 32), r = std::uint32_t(permuted);
    for (std::uint64_t key : keys) {
        // Worked out before l is overwritten, as the new right half needs the old left one.
        const std::uint32_t next = l ^ feistel(r, key);
        l = r;
        r = next;
    }
    // No exchange of the halves after the last round: L16 goes first.
    return permute((std::uint64_t(l) << 32) | r, 64, kFinalPermutation);
}

std::uint64_t DesEncode::decryptBlock(std::uint64_t block, const Subkeys &keys) const
{
    const std::uint64_t permuted = permute(block, 64, kInitialPermutation);
    std::uint32_t l = std::uint32_t(permuted >> 32), r = std::uint32_t(permuted);
    for (int round = 15; round >= 0; --round) {
        // Undoes one round: l still holds the right half that went into feistel(), so the same
        // value comes out and the XOR cancels it. With the halves not exchanged after encryption,
        // running encryptBlock() with the keys reversed would not invert it.
        const std::uint32_t previousL = r ^ feistel(l, keys[round]);
        r = l;
        l = previousL;
    }
    return permute((std::uint64_t(l) << 32) | r, 64, kFinalPermutation);
}

QByteArray DesEncode::encrypt(const QByteArray &plain, const QByteArray &key) const
{
    if (!m_valid)
        return {};
    QByteArray out = plain;
    // 11 bytes grow to 16; a length that is already a multiple of 8 gets no padding, and empty
    // input stays empty.
    if (out.size() % 8)
        out.append(8 - out.size() % 8, '\0');
    const Subkeys keys = subkeys(key);
    // Each block is read before its result is written back over it. data() detaches the copy, so
    // the caller's bytes stay as they were.
    for (qsizetype at = 0; at < out.size(); at += 8)
        storeBlock(encryptBlock(loadBlock(out.constData() + at), keys), out.data() + at);
    return out;
}

QByteArray DesEncode::decrypt(const QByteArray &cipher, const QByteArray &key) const
{
    // A partial last block would make loadBlock() read past the end. The padding is left in the
    // result here.
    if (!m_valid || cipher.size() % 8)
        return {};
    QByteArray out = cipher;
    const Subkeys keys = subkeys(key);
    for (qsizetype at = 0; at < out.size(); at += 8)
        storeBlock(decryptBlock(loadBlock(out.constData() + at), keys), out.data() + at);
    return out;
}

QString DesEncode::encryptUseDES(const QString &plainText, const QString &key) const
{
    if (!m_valid)
        return {};
    const QByteArray cipher = encrypt(plainText.toUtf8(), key.toUtf8());
    // Each 8-byte block becomes 16 hex digits.
    return cipher.isEmpty() ? QString(QLatin1String("")) : QString::fromLatin1(cipher.toHex().toUpper());
}

QString DesEncode::decryptUseDES(const QString &cipherHex, const QString &key) const
{
    // Whole groups of 16 digits, one per block. The check has to come first because fromHex()
    // skips characters that are not hex.
    static const QRegularExpression hexDigits(QStringLiteral("^(?:[0-9A-Fa-f]{16})*$"));
    // A null text would match the pattern as an empty one, so it is tested separately.
    if (!m_valid || cipherHex.isNull() || !hexDigits.match(cipherHex).hasMatch())
        return {};
    QByteArray plain = decrypt(QByteArray::fromHex(cipherHex.toLatin1()), key.toUtf8());
    // The length of the padding is not recorded, so zero bytes that ended the plain text itself
    // are taken off as well.
    while (plain.endsWith('\0'))
        plain.chop(1);
    return plain.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(plain);
}
