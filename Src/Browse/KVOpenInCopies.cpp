/*
 * Manages the copies purely by their place on disk: make() puts each one exactly one folder deep,
 * and remove() recognises them by that depth.
 */
#include "Browse/KVOpenInCopies.h"

#include "Platform/Core/KVPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QString KVOpenInCopies::folder()
{
    return KVPaths::caches() + QStringLiteral("/open_in");
}

QString KVOpenInCopies::make(const QString &source)
{
    const QString name = QFileInfo(source).fileName();
    if (name.isEmpty() || !QDir().mkpath(folder()))
        return {};
    // Qt fills the X's with random characters, so two files of the same name get separate folders.
    QTemporaryDir dir(folder() + QStringLiteral("/XXXXXX"));
    if (!dir.isValid())
        return {};
    // QTemporaryDir makes it owner-only already; say so for the reader.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString copy = dir.path() + QLatin1Char('/') + name;
    if (!QFile::copy(source, copy))
        return {};
    // Automatic removal is switched off only now, so a failed copy takes its folder away with it.
    dir.setAutoRemove(false);
    return copy;
}

bool KVOpenInCopies::remove(const QString &copy)
{
    const QFileInfo info(copy);
    const QString parent = QDir::cleanPath(info.absolutePath());
    // Only "<folder>/<one private folder>/<name>".
    if (copy.isEmpty() || QDir::cleanPath(QFileInfo(parent).absolutePath()) != QDir::cleanPath(folder()) ||
        QFileInfo(parent).isSymLink())
        return false;
    return QDir(parent).removeRecursively();
}

void KVOpenInCopies::emptyFolder()
{
    QDir(folder()).removeRecursively();
}
