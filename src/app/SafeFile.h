#pragma once

#include <QByteArray>
#include <QString>

namespace enclave {

// Writes Bytes to the file at Path so that a failure loses nothing: a regular file (new, or
// one that is replaced) is written under a temporary name beside it and takes its name only
// when every byte is written, so it is never left half-written and an existing one stays as
// it was. A device such as /dev/null is written in place, since renaming over it would
// replace it; a folder is refused. Returns an empty string on success, otherwise the reason,
// with the system's words, fit to show the user.
QString WriteFileSafely(const QString& Path, const QByteArray& Bytes);

}  // namespace enclave
