#pragma once
// The desktop's photo library: the pictures and videos under the user's Pictures and Videos
// folders. Every folder there that holds pictures or videos is an album (hidden folders and
// symbolic links are skipped); folders of the same path below both roots are one album, so the
// application's own album "Korvel" holds the pictures and the videos saved to it. The roots come
// from the desktop (XDG user folders) unless setFolders names others (tests use a temporary home).
// Reading is plain file work and safe on any thread; saving runs on a worker thread and reports
// on the main thread.
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <functional>

class PhotoAsset
{
public:
    enum class Type { Photo, Video };

    PhotoAsset(const QString &path, Type type, qint64 size, const QDateTime &modified);

    QString path() const { return m_path; }
    Type type() const { return m_type; }
    qint64 size() const { return m_size; }
    QDateTime modified() const { return m_modified; }

    // A square thumbnail: the middle of the picture (of a video's first frame), scaled; a plain plate
    // for a video whose frames cannot be read.
    QImage thumbnail(int side = 150) const;
    // The picture upright and scaled down to fit the screen; a null image when it cannot be read
    // (and for a video).
    QImage fullScreenImage(QSize bounds = {2048, 2048}) const;
    // length bytes at offset; fewer at the end of the file; a null array with the reason on failure.
    QByteArray bytes(qint64 offset, qint64 length, QString *error = nullptr) const;

    static std::optional<Type> typeOfFile(const QString &fileName);

private:
    QString m_path;
    Type m_type;
    qint64 m_size;
    QDateTime m_modified;
};

class PhotoAlbum
{
public:
    PhotoAlbum(const QString &name, const QStringList &folders, QList<PhotoAsset> assets);

    QString name() const { return m_name; }
    QStringList folders() const { return m_folders; }
    // Oldest first, so the newest are at the end.
    const QList<PhotoAsset> &assets() const { return m_assets; }
    int numberOfAssets() const { return m_assets.size(); }
    // The thumbnail of the newest asset; a null image for an empty album.
    QImage posterImage(int side = 150) const;

private:
    QString m_name;
    QStringList m_folders;
    QList<PhotoAsset> m_assets;
};

class PhotoLibrary
{
public:
    struct Folders
    {
        QString pictures;
        QString videos;
    };
    static Folders folders();
    static void setFolders(const Folders &folders);

    // The albums ordered by name; the root folders themselves come first when they hold assets.
    static QList<PhotoAlbum> albums();
    // The same, with a failure report: the library cannot be read when a root exists but is not a
    // readable folder, or when neither root exists. error is then set and the albums of a root that
    // could be read are still answered.
    static QList<PhotoAlbum> albums(QString *error);

    // The application's album, below each root.
    static QString albumName() { return QStringLiteral("Korvel"); }

    // Writes the picture as a JPEG file, or copies the video, into the application's album.
    // completion(error) runs on the main thread unless context is gone by then; error is empty on
    // success.
    using Completion = std::function<void(const QString &error)>;
    static void saveImage(const QImage &image, const QObject *context, Completion completion);
    // The same for the picture in a file, which is decoded on the worker too (a file that is no
    // picture fails).
    static void saveImageFile(const QString &path, const QObject *context, Completion completion);
    static void saveVideo(const QString &path, const QObject *context, Completion completion);
};
