#pragma once

#include <QString>

// Hash of a record id shared by the stored records: the first four bytes of the MD5 digest of the
// id in UTF-8, read as a little-endian 32-bit number.
namespace IdHash {
uint md5Prefix(const QString &id);
}
