/*
 * Lists the pictures and videos below two root folders as albums, and saves new ones into the
 * application's album there. Listing and reading work directly on the files on the calling thread,
 * judging a file's kind by its extension. A save goes through runSaving: the work runs on Qt's
 * thread pool and gives back an error text, empty for success, which deliver carries to the main
 * thread. Two locks are shared by all callers, one for the chosen roots and one that lets saves
 * write one at a time.
 */
#include "Platform/Media/PhotoLibrary.h"

#include "Platform/Core/KVMainThread.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/PictureDecoder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

// Lower case only, because typeOfFile lowers the suffix before it looks here. A file whose
// extension is in neither list appears in no album.
const QStringList photoExtensions = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp"};
const QStringList videoExtensions = {"mov", "mp4", "m4v", "3gp", "avi", "mkv", "webm", "mpg", "ts", "flv"};

// Guards chosenFolders, which saving threads read while another thread may set it. A save takes
// this lock while it holds savingLock; taking them in the other order anywhere could deadlock.
QMutex foldersLock;
std::optional<PhotoLibrary::Folders> chosenFolders;
// Choosing a free name and writing under it is one step, so two saves never meet.
QMutex savingLock;

// Stands in for a video without a readable frame. The corners are fractions of side: for 100 the
// triangle runs from (38, 30) and (38, 70) to its tip at (70, 50).
QImage videoPlate(int side)
{
    QImage plate(side, side, QImage::Format_RGB32);
    plate.fill(QColor(40, 40, 40));
    QPainter painter(&plate);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(side * 0.38, side * 0.3);
    triangle.lineTo(side * 0.38, side * 0.7);
    triangle.lineTo(side * 0.7, side * 0.5);
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::white);
    return plate;
}

// The files directly in folder, not those of its subfolders. The order by name decides between
// assets of equal time later, as PhotoAlbum sorts stably.
QList<PhotoAsset> assetsIn(const QString &folder)
{
    QList<PhotoAsset> assets;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &file : files) {
        if (std::optional<PhotoAsset::Type> type = PhotoAsset::typeOfFile(file.fileName()))
            assets.append(PhotoAsset(file.filePath(), *type, file.size(), file.lastModified()));
    }
    return assets;
}

// A free file name in folder: prefix, the time, a counter when needed, the extension.
QString freePath(const QString &folder, const QString &prefix, const QString &extension)
{
    // The time has whole seconds, so a second save within the same second finds the name taken and
    // gets "_1", the next "_2". The answer stays free only while the caller holds savingLock.
    const QString stem = prefix + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    QString path = QDir(folder).filePath(stem + "." + extension);
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QString("%1_%2.%3").arg(stem).arg(n).arg(extension));
    return path;
}

// Makes the album folder if needed and answers its path, or an empty string with error set; error
// must not be null. An empty root is refused because the path would otherwise be relative to the
// working directory.
QString albumFolder(const QString &root, QString *error)
{
    if (root.isEmpty() || !QDir().mkpath(QDir(root).filePath(PhotoLibrary::albumName()))) {
        *error = "cannot make the album folder below " + root;
        return {};
    }
    return QDir(root).filePath(PhotoLibrary::albumName());
}

QString writeImage(const QImage &image)
{
    if (image.isNull())
        return "no picture to save";
    // Held until the file is committed, since the name chosen by freePath is not taken before
    // that.
    QMutexLocker locker(&savingLock);
    QString error;
    const QString folder = albumFolder(PhotoLibrary::folders().pictures, &error);
    if (folder.isEmpty())
        return error;
    QSaveFile file(freePath(folder, "IMG_", "jpg"));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 95) || !file.commit())
        return "cannot write " + file.fileName() + ": " + file.errorString();
    return {};
}

QString copyVideo(const QString &source)
{
    const QFileInfo info(source);
    // An extension in neither list gives nullopt, which also differs from Video, so unknown files
    // are refused along with photos.
    if (PhotoAsset::typeOfFile(info.fileName()) != PhotoAsset::Type::Video)
        return "not a video: " + source;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || in.size() == 0)
        return "cannot read " + source;
    QMutexLocker locker(&savingLock);
    QString error;
    const QString folder = albumFolder(PhotoLibrary::folders().videos, &error);
    if (folder.isEmpty())
        return error;
    // Written under a temporary name and renamed at the end: the album never shows half a video.
    QSaveFile out(freePath(folder, "VID_", info.suffix().toLower()));
    if (!out.open(QIODevice::WriteOnly))
        return "cannot write " + out.fileName() + ": " + out.errorString();
    // Copies in blocks of 1 MiB, so memory use doesn't grow with the video: 2.5 MiB takes two full
    // blocks and a half one, then a read of 0 ends the loop. A return before commit drops the
    // temporary file.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(block.data(), block.size());
        if (read < 0)
            return "cannot read " + source;
        if (read == 0)
            break;
        if (out.write(block.constData(), read) != read)
            return "cannot write " + out.fileName() + ": " + out.errorString();
    }
    if (!out.commit())
        return "cannot write " + out.fileName() + ": " + out.errorString();
    return {};
}

// Runs on the main thread, where the context lives and dies, so the test there is sound.
void deliver(QPointer<const QObject> context, bool hadContext, PhotoLibrary::Completion completion,
             const QString &error)
{
    runOnMain([context, hadContext, completion = std::move(completion), error] {
        // A null guard alone could mean that the context died or that none was given; hadContext
        // tells these apart, and without a context the completion always runs.
        if (context || !hadContext)
            completion(error);
    });
}

// The guard is made on the calling thread before the work is queued, so context has to be alive
// only during this call.
void runSaving(std::function<QString()> work, const QObject *context, PhotoLibrary::Completion completion)
{
    (void)QtConcurrent::run([work = std::move(work), guard = QPointer<const QObject>(context),
                             hadContext = context != nullptr, completion = std::move(completion)]() mutable {
        deliver(guard, hadContext, std::move(completion), work());
    });
}

} // namespace

PhotoAsset::PhotoAsset(const QString &path, Type type, qint64 size, const QDateTime &modified)
    : m_path(path)
    , m_type(type)
    , m_size(size)
    , m_modified(modified)
{
}

std::optional<PhotoAsset::Type> PhotoAsset::typeOfFile(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (photoExtensions.contains(extension))
        return Type::Photo;
    if (videoExtensions.contains(extension))
        return Type::Video;
    return std::nullopt;
}

// Scales until the picture just covers the square, then cuts out the middle. For side 150, a
// 4000x3000 photo becomes 200x150 and loses 25 columns at the left and right.
QImage PhotoAsset::thumbnail(int side) const
{
    QImage picture;
    if (m_type == Type::Video) {
        picture = firstVideoFrame(m_path);
        if (picture.isNull())
            return videoPlate(side);
    } else {
        QImageReader reader(m_path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Lets the reader scale while it decodes. The size is that of the stored picture, before
        // turning, which does no harm here because the target is square. A reader that can't tell
        // the size decodes in full, and the scaling below does the work.
        if (size.isValid() && !size.isEmpty())
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
        picture = reader.read();
        if (picture.isNull())
            return {};
    }
    if (picture.width() != side && picture.height() != side)
        picture = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QRect middle(0, 0, side, side);
    middle.moveCenter(picture.rect().center());
    return picture.copy(middle);
}

QImage PhotoAsset::fullScreenImage(QSize bounds) const
{
    if (m_type == Type::Video)
        return {};
    // Every quarter turn, mirrored or not, contains the Rotate90 bit. With bounds 1000x2000, a
    // stored 4000x3000 picture to be turned is fitted into 2000x1000, giving 1333x1000 and,
    // upright, 1000x1333. Smaller pictures are not enlarged.
    QImageReader reader(m_path);
    reader.setAutoTransform(true);
    // The scaled size applies before the picture is turned upright.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        bounds.transpose();
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > bounds.width() || size.height() > bounds.height()))
        reader.setScaledSize(size.scaled(bounds, Qt::KeepAspectRatio));
    return reader.read();
}

QByteArray PhotoAsset::bytes(qint64 offset, qint64 length, QString *error) const
{
    QFile file(m_path);
    QString problem;
    QByteArray data;
    if (offset < 0 || length < 0)
        problem = "bad byte range";
    else if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        problem = "cannot read " + m_path + ": " + file.errorString();
    else if (data = file.read(length); data.isNull() && file.error() != QFile::NoError)
        problem = "cannot read " + m_path + ": " + file.errorString();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return {};
    }
    // A null array means failure, so a read that finds nothing, as at the end of the file, must
    // answer an empty array that is not null.
    return data.isNull() ? QByteArray("") : data;
}

PhotoAlbum::PhotoAlbum(const QString &name, const QStringList &folders, QList<PhotoAsset> assets)
    : m_name(name)
    , m_folders(folders)
    , m_assets(std::move(assets))
{
    // Assets may come from several folders, so they are ordered here by time; posterImage relies
    // on the last being the newest.
    std::stable_sort(m_assets.begin(), m_assets.end(), [](const PhotoAsset &a, const PhotoAsset &b) {
        return a.modified() < b.modified();
    });
}

QImage PhotoAlbum::posterImage(int side) const
{
    return m_assets.isEmpty() ? QImage() : m_assets.last().thumbnail(side);
}

PhotoLibrary::Folders PhotoLibrary::folders()
{
    // The answer is a copy, so callers work on without the lock.
    QMutexLocker locker(&foldersLock);
    if (chosenFolders)
        return *chosenFolders;
    return {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)};
}

void PhotoLibrary::setFolders(const Folders &folders)
{
    QMutexLocker locker(&foldersLock);
    chosenFolders = folders;
}

QList<PhotoAlbum> PhotoLibrary::albums()
{
    const Folders roots = folders();
    QList<PhotoAlbum> rootAlbums;
    // Below the roots, by path relative to its root: folders of one path make one album.
    QMap<QString, std::pair<QStringList, QList<PhotoAsset>>> below;
    // Canonical paths reveal two roots that are the same folder, even through a symbolic link; it
    // is then walked once and its assets aren't listed twice. A root that doesn't exist has an
    // empty canonical path and is skipped.
    QStringList seen;
    for (const QString &root : {roots.pictures, roots.videos}) {
        const QString canonical = QFileInfo(root).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.append(canonical);
        if (QList<PhotoAsset> assets = assetsIn(root); !assets.isEmpty())
            rootAlbums.append(PhotoAlbum(QFileInfo(root).fileName(), {root}, assets));
        QDirIterator folders(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
        while (folders.hasNext()) {
            const QString folder = folders.next();
            QList<PhotoAsset> assets = assetsIn(folder);
            if (assets.isEmpty())
                continue;
            // "Trips/A" below both roots is one key and so one album, while "Trips/A" and "Work/A"
            // stay two albums, both named "A".
            auto &[paths, all] = below[QDir(root).relativeFilePath(folder)];
            paths.append(folder);
            all.append(assets);
        }
    }
    QList<PhotoAlbum> albums = rootAlbums;
    QList<PhotoAlbum> named;
    for (auto it = below.cbegin(); it != below.cend(); ++it)
        named.append(PhotoAlbum(QFileInfo(it.key()).fileName(), it->first, it->second));
    // The map gives its entries in path order, and the stable sort keeps that order among albums
    // of equal name.
    std::stable_sort(named.begin(), named.end(), [](const PhotoAlbum &a, const PhotoAlbum &b) {
        return QString::localeAwareCompare(a.name(), b.name()) < 0;
    });
    return albums + named;
}

QList<PhotoAlbum> PhotoLibrary::albums(QString *error)
{
    const Folders roots = folders();
    QStringList problems;
    int readable = 0;
    for (const QString &root : {roots.pictures, roots.videos}) {
        const QFileInfo info(root);
        if (root.isEmpty() || !info.exists())
            continue;
        // Listing a folder needs the read permission, reaching the files in it the execute
        // permission as well.
        if (!info.isDir() || !info.isReadable() || !info.isExecutable())
            problems << QStringLiteral("%1 is not a readable folder").arg(root);
        else
            ++readable;
    }
    // One missing root is no problem as long as the other can be read; only when both are missing
    // is this reported.
    if (problems.isEmpty() && readable == 0)
        problems << QStringLiteral("no pictures or videos folder");
    if (error)
        *error = problems.join(QStringLiteral("; "));
    return albums();
}

void PhotoLibrary::saveImage(const QImage &image, const QObject *context, Completion completion)
{
    runSaving([image] { return writeImage(image); }, context, std::move(completion));
}

// Uses readFile, not decodeFileNow, because the picture is encoded again and needs no format for
// painting.
void PhotoLibrary::saveImageFile(const QString &path, const QObject *context, Completion completion)
{
    runSaving(
        [path] {
            const PictureDecoder::Result decoded = PictureDecoder::readFile(path);
            return decoded.ok() ? writeImage(decoded.image) : decoded.error;
        },
        context, std::move(completion));
}

void PhotoLibrary::saveVideo(const QString &path, const QObject *context, Completion completion)
{
    runSaving([path] { return copyVideo(path); }, context, std::move(completion));
}
