#pragma once
// The login password's cipher, shared with the login server: DES in electronic code book
// mode with zero padding, written as upper-case hex. It differs from FIPS 46 in two
// places the server's decoder shares: one entry of the expansion table selects another
// bit of R (the build's "des_expansion_variant"), and the halves are not exchanged
// after the last round.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

class DesEncode
{
public:
    // variant: "<entry>:<bit>", the 1-based entry of the 48-entry expansion table that
    // differs and the 1-based bit of R it selects instead; empty means the published table.
    explicit DesEncode(const QString &expansionVariant);
    // With the build's variant.
    DesEncode();

    // False when the variant text is malformed; such an encoder encodes nothing.
    bool isValid() const { return m_valid; }

    // The password's UTF-8 bytes under the first 8 bytes of the key text, as upper-case
    // hex; null when the variant is malformed.
    QString encryptUseDES(const QString &plainText, const QString &key) const;
    // The inverse: null for a text that is not hex of whole blocks. The zero padding is
    // taken off again.
    QString decryptUseDES(const QString &cipherHex, const QString &key) const;

    // The byte-level cipher: plain text is padded with zero bytes to whole blocks; the key
    // is its first 8 bytes (zero bytes after a shorter one). decrypt answers null for a
    // length that is not a multiple of 8. Both answer null when the variant is malformed.
    QByteArray encrypt(const QByteArray &plain, const QByteArray &key) const;
    QByteArray decrypt(const QByteArray &cipher, const QByteArray &key) const;

private:
    using Subkeys = std::array<std::uint64_t, 16>;
    static Subkeys subkeys(const QByteArray &key);
    std::uint32_t feistel(std::uint32_t r, std::uint64_t subkey) const;
    std::uint64_t encryptBlock(std::uint64_t block, const Subkeys &keys) const;
    std::uint64_t decryptBlock(std::uint64_t block, const Subkeys &keys) const;

    std::array<std::uint8_t, 48> m_expansion{};
    bool m_valid = false;
};
