/*
 * Fills a store from a JSON fixture, given as bytes, as a file or as the built-in demo, which both
 * end in the same loader. For each account the loader first adds the account, since the items and
 * TV entries need its ID, then the items in the order listed, then the TV lists. File content goes
 * through a temporary file, is hashed and handed to the object store, and is then placed under its
 * folder by MD5 and size. The first failure ends the load with a reason in the error string; what
 * was added before it is not taken back.
 */
#include "DevFixture.h"

#include "DevApi.h"
#include "DevSamples.h"
#include "DevTransfer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

// Reads a missing key, and also a value that is not a JSON string, as empty: "user_id": 1001
// without quotes would give "".
QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// A null string stays null: "no rights string" differs from "".
QString optional(const QJsonObject &o, const char *key)
{
    const QJsonValue value = o.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A whole number (JSON numbers are doubles), saturated to 64 bits; NaN reads as the default.
qint64 wholeNumber(const QJsonValue &value, qint64 fallback)
{
    // The fallback also stands in for a value that is not a number, such as "5" in quotes.
    const double number = value.toDouble(double(fallback));
    if (std::isnan(number))
        return fallback;
    // Checked before the cast, because converting a double outside the 64-bit range is undefined
    // in C++. The bound sits just below 2^63 (about 9.22e18), so 1e19 becomes the largest qint64.
    if (number >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (number <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    // The cast cuts the fraction off towards zero: 2.9 gives 2.
    return qint64(number);
}

// The number, when it lies within [low, high].
bool within(const QJsonObject &item, const char *key, double fallback, double low, double high, double *out)
{
    *out = item.value(QLatin1String(key)).toDouble(fallback);
    // The comparison is made on the double, before a caller narrows it to int, so a width of 1e12
    // is refused instead of overflowing. A missing key is judged by its fallback.
    return *out >= low && *out <= high; // false for NaN too
}

// Produces the content in one of two forms: the bytes themselves, or for "size" just a count in
// generatedSize, so that gigabytes need not sit in memory. A count of -1 tells the caller to use
// the bytes. When an item has several keys, "generate" wins over "base64", that over "size", and
// that over "text"; with none of them the file is empty.
bool content(const QJsonObject &item, const DevFixture::Limits &limits, QByteArray *bytes, qint64 *generatedSize, QString *error)
{
    const QString kind = str(item, "generate");
    // A seed that is missing or not a whole number becomes 1, not a random value, so the item asks
    // for the same content at each load.
    const int seed = item.value(QLatin1String("seed")).toInt(1);
    *generatedSize = -1;
    double width = 0, height = 0, seconds = 0, frames = 0;
    // Returns false itself, so that a branch can set the message and leave in one statement.
    const auto outOfRange = [&](const char *what) {
        *error = QStringLiteral("%1 out of range in %2").arg(QLatin1String(what), str(item, "path"));
        return false;
    };
    if (kind == QLatin1String("picture")) {
        // Height is tested only once width has passed, and both casts below come after the tests.
        // A width of 1.9 passes and is cut to 1, while 0.5 is below the minimum and refused.
        if (!within(item, "width", 1024, 1, limits.maxPictureSide, &width) ||
            !within(item, "height", 768, 1, limits.maxPictureSide, &height))
            return outOfRange("picture size");
        *bytes = DevSamples::picture(seed, int(width), int(height));
    } else if (kind == QLatin1String("pdf")) {
        *bytes = DevSamples::pdf(item.value(QLatin1String("text")).toString(QStringLiteral("Korvel demo")));
    } else if (kind == QLatin1String("gb18030")) {
        *bytes = DevSamples::gb18030(str(item, "text"));
    } else if (kind == QLatin1String("audio")) {
        // Zero seconds is allowed here, unlike pictures and videos, whose smallest values are 1.
        if (!within(item, "seconds", 2.0, 0, limits.maxAudioSeconds, &seconds))
            return outOfRange("seconds");
        *bytes = DevSamples::audio(seconds);
    } else if (kind == QLatin1String("video")) {
        if (!within(item, "frames", 24, 1, limits.maxVideoFrames, &frames))
            return outOfRange("frames");
        *bytes = DevSamples::video(int(frames), 12);
    } else if (!kind.isEmpty()) {
        *error = QStringLiteral("unknown generate kind: ") + kind;
        return false;
    } else if (item.contains(QLatin1String("base64"))) {
        *bytes = QByteArray::fromBase64(str(item, "base64").toLatin1());
    } else if (item.contains(QLatin1String("size"))) {
        *generatedSize = wholeNumber(item.value(QLatin1String("size")), 0);
        // Sizes beyond 64 bits arrive here saturated, so "size": 1e30 is still caught by the upper
        // limit. A size that is not a number reads as 0 and gives an empty file.
        if (*generatedSize < 0 || *generatedSize > limits.maxBytes)
            return outOfRange("size");
    } else {
        *bytes = str(item, "text").toUtf8();
    }
    return true;
}

// Writes the content into the object store; answers its MD5 and size.
bool storeContent(DevStore &store, const QJsonObject &item, const DevFixture::Limits &limits, QString *md5, qint64 *size,
                  QString *error)
{
    QByteArray bytes;
    qint64 generated = -1;
    if (!content(item, limits, &bytes, &generated, error))
        return false;
    // The random number keeps the temporary files of different items apart; the final object is
    // named by its MD5, which is not known until the content is written.
    const QString temporary = store.uploadPath(QStringLiteral("fixture-%1").arg(QRandomGenerator::system()->generate()));
    QFile file(temporary);
    // A short write counts as a failure, so a full disk does not leave a cut-off object behind
    // under the MD5 of its partial content.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         (generated >= 0 ? DevSamples::writeBytes(file, generated, quint32(item.value(QLatin1String("seed")).toInt(1)))
                                         : file.write(bytes) == bytes.size());
    // Closing flushes what QFile still buffers. The hash and the size below are taken through the
    // path, so without this they could miss the tail of the file.
    file.close();
    *md5 = DevTransfer::fileMD5(temporary);
    *size = QFile(temporary).size();
    // The three tests run in this order so that a file that was not fully written, or could not be
    // hashed, is not offered to the object store.
    if (!written || md5->isNull() || !store.adoptObject(temporary, *md5)) {
        // On this path the temporary still belongs to this function; after a successful
        // adoptObject it is no longer touched here.
        QFile::remove(temporary);
        *error = QStringLiteral("cannot store %1").arg(str(item, "path"));
        return false;
    }
    return true;
}

// The folder that holds the last path component, made as needed.
bool folderFor(DevStore &store, qint64 accountID, const QStringList &names, qint64 *folderID)
{
    // 0 stands for the root of the account, so an empty list of names answers 0 and creates
    // nothing.
    qint64 parent = 0;
    for (const QString &name : names) {
        DevItem existing;
        // Folders that are there already are reused, so items may share a path prefix: after
        // "/文档/说明.pdf", "/文档/readme.txt" finds "文档" and adds no second one. A file in the middle
        // of a path makes the call fail, though folders made before it stay.
        if (store.childByName(accountID, parent, name, &existing)) {
            if (!existing.isDir)
                return false;
            parent = existing.id;
            continue;
        }
        DevItem folder;
        folder.accountID = accountID;
        folder.parentID = parent;
        folder.name = name;
        folder.isDir = true;
        folder.created = folder.modified = DevApi::now();
        // The new folder becomes the parent of the next name, which is how a chain such as a/b/c
        // is built in one pass.
        parent = store.addItem(folder);
    }
    *folderID = parent;
    return true;
}

// Adds one file or folder, then reads its row back from the store, so that the update at the end
// changes a complete row with a valid ID.
bool loadItem(DevStore &store, qint64 accountID, const QJsonObject &entry, const DevFixture::Limits &limits,
              QString *error)
{
    const QString path = str(entry, "path");
    // Empty parts are dropped, so "/a//b/" means the same as "a/b". A path of just "/" leaves no
    // names and is refused below.
    const QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    bool valid = !names.isEmpty();
    // Every name is checked before the first folder is made, so a path with one bad name leaves no
    // folders behind.
    for (const QString &name : names)
        valid = valid && DevApi::isValidName(name);
    qint64 parent = 0;
    if (!valid || !folderFor(store, accountID, names.mid(0, names.size() - 1), &parent)) {
        *error = QStringLiteral("bad item path: ") + path;
        return false;
    }
    DevItem item;
    const bool isDir = entry.value(QLatin1String("dir")).toBool();
    if (isDir) {
        // Passes the whole list of names, so the last one is made as a folder too, or found if an
        // earlier item's path created it. That lets an entry give rights or an error to a folder
        // that already has files.
        if (!folderFor(store, accountID, names, &item.id) || !store.item(accountID, item.id, &item)) {
            *error = QStringLiteral("bad folder: ") + path;
            return false;
        }
    } else {
        QString md5;
        qint64 size = 0;
        if (!storeContent(store, entry, limits, &md5, &size, error))
            return false;
        // The content is in the object store by now; this links it to a name. The lookup after it
        // fetches the row, whose ID updateItem needs.
        if (!DevApi::placeFile(store, accountID, parent, names.last(), md5, size) ||
            !store.childByName(accountID, parent, names.last(), &item)) {
            *error = QStringLiteral("a folder of that name is there already: ") + path;
            return false;
        }
    }
    // Rights and errors are overwritten even when the entry lacks them, so if a folder is listed
    // twice the later entry decides. The modification time differs: it keeps the stored value
    // unless the entry has one.
    item.rights = optional(entry, "rights");
    item.errorCode = str(entry, "error");
    item.errorMsg = str(entry, "error_msg");
    if (entry.contains(QLatin1String("modified")))
        item.modified = str(entry, "modified");
    store.updateItem(item);
    return true;
}

// Has no failure path: a missing list adds nothing, and missing fields become empty strings or 0,
// so a fixture may name just the fields it cares about.
void loadTV(DevStore &store, qint64 accountID, const QJsonObject &account)
{
    for (const QJsonValue &value : account.value(QLatin1String("tv_records")).toArray()) {
        const QJsonObject o = value.toObject();
        DevTVRecord r;
        r.orderCode = str(o, "order_code");
        r.channelID = str(o, "channel_id");
        r.channelName = str(o, "channel_name");
        r.programID = str(o, "program_id");
        r.programName = str(o, "program_name");
        r.contentName = str(o, "content_name");
        r.recordType = o.value(QLatin1String("record_type")).toInt();
        r.beginTime = str(o, "begin_time");
        r.endTime = str(o, "end_time");
        r.createTime = str(o, "create_time");
        r.updateTime = str(o, "update_time");
        r.status = o.value(QLatin1String("status")).toInt();
        // Read as 64 bits, since a recording can pass 2 GiB, where toInt would fall back to 0.
        r.size = wholeNumber(o.value(QLatin1String("size")), 0);
        store.addTVRecord(accountID, r);
    }
    for (const QJsonValue &value : account.value(QLatin1String("tv_tasks")).toArray()) {
        const QJsonObject o = value.toObject();
        DevTVTask t;
        t.id = str(o, "id");
        t.taskNo = str(o, "task_no");
        // The ID is expected as a JSON string, like "0" in the demo; a bare number would read as
        // empty.
        t.fileID = str(o, "file_id");
        t.fileSize = wholeNumber(o.value(QLatin1String("file_size")), 0);
        t.fileName = str(o, "file_name");
        t.filePath = str(o, "file_path");
        t.fileFullPath = str(o, "file_full_path");
        t.syncStatus = o.value(QLatin1String("sync_status")).toInt();
        t.syncMsg = str(o, "sync_msg");
        t.createTime = str(o, "create_time");
        t.lastModified = str(o, "last_modified");
        store.addTVTask(accountID, t);
    }
}

} // namespace

namespace DevFixture {

bool load(DevStore &store, const QByteArray &json, QString *error, const Limits &limits)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Covers both invalid JSON, which yields a null document, and valid JSON whose top level is
    // something else, such as an array.
    if (!document.isObject()) {
        *error = QStringLiteral("fixture is not a JSON object: ") + parseError.errorString();
        return false;
    }
    // A fixture without "accounts" loads nothing and still succeeds, because a missing value
    // converts to an empty array.
    for (const QJsonValue &value : document.object().value(QLatin1String("accounts")).toArray()) {
        const QJsonObject o = value.toObject();
        DevAccount account;
        account.name = str(o, "name");
        account.password = str(o, "password");
        // Tested before addAccount, so the refused account itself is not stored, although accounts
        // earlier in the list are.
        if (account.name.isEmpty() || account.password.isEmpty()) {
            *error = QStringLiteral("an account needs a name and a password");
            return false;
        }
        // The upper bound of bounded() is exclusive, so a made-up ID lies between 100000 and
        // 999998. The default applies when the value is missing or not a string; an explicit "" is
        // kept.
        account.userID = o.value(QLatin1String("user_id"))
                             .toString(QString::number(QRandomGenerator::global()->bounded(100000, 999999)));
        account.userName = o.value(QLatin1String("user_name")).toString(account.name);
        account.mobile = str(o, "mobile");
        account.email = str(o, "email");
        account.selvane = str(o, "selvane");
        account.tv = str(o, "tv");
        account.diskID = o.value(QLatin1String("disk_id")).toString(QStringLiteral("disk-") + account.name);
        // Without a capacity the account gets 10 << 30 = 10737418240 bytes, that is 10 GiB. The
        // cast comes first because the shift would overflow a 32-bit int.
        account.capacity = wholeNumber(o.value(QLatin1String("capacity")), qint64(10) << 30);
        account.expired = o.value(QLatin1String("expired")).toBool();
        account.errorCode = str(o, "error");
        account.errorMsg = str(o, "error_msg");
        const qint64 id = store.addAccount(account);
        // The order of the list matters: a later item sees the folders and files that earlier ones
        // made.
        for (const QJsonValue &item : o.value(QLatin1String("items")).toArray()) {
            if (!loadItem(store, id, item.toObject(), limits, error))
                return false;
        }
        loadTV(store, id, o);
    }
    return true;
}

bool loadFile(DevStore &store, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the fixture ") + path;
        return false;
    }
    // Leaves the limits at their defaults; a caller that needs others has to read the file and
    // call load itself.
    return load(store, file.readAll(), error);
}

bool loadDemo(DevStore &store, QString *error)
{
    // A raw string, so the \n inside the texts reaches the JSON parser as an escape and becomes a
    // line break there. A real line break inside a JSON string would be a parse error. The second
    // account leaves out the contact and TV fields, and the third is marked expired and has no
    // items.
    static const char demo[] = R"({"accounts": [
 {"name": "demo", "password": "demo1234", "user_name": "演示用户", "user_id": "10001", "disk_id": "disk-demo",
  "mobile": "13800000000", "email": "demo@korvel.example", "selvane": "zrb10001", "tv": "tv10001",
  "items": [
   {"path": "/图片/日出.jpg", "generate": "picture", "seed": 1},
   {"path": "/图片/海边.jpg", "generate": "picture", "seed": 2},
   {"path": "/图片/花园.jpg", "generate": "picture", "seed": 3},
   {"path": "/图片/夜景.jpg", "generate": "picture", "seed": 4, "width": 768, "height": 1024},
   {"path": "/文档/说明.pdf", "generate": "pdf", "text": "Korvel demo document"},
   {"path": "/文档/中文说明.txt", "generate": "gb18030",
    "text": "欢迎使用云盘。\n这是一个以 GB18030 编码保存的文本文件。\n"},
   {"path": "/文档/readme.txt", "text": "A plain UTF-8 text file.\n"},
   {"path": "/音乐/和弦.wav", "generate": "audio", "seconds": 3},
   {"path": "/视频/演示.avi", "generate": "video", "frames": 36},
   {"path": "/大文件/data.bin", "size": 3000000, "seed": 9},
   {"path": "/只读目录", "dir": true, "rights": "111000"},
   {"path": "/只读目录/不可删除.txt", "text": "只读", "rights": "000000"},
   {"path": "/无权限目录", "dir": true, "error": "751"}
  ],
  "tv_records": [
   {"order_code": "A1001", "channel_id": "1", "channel_name": "新闻频道", "program_id": "P1",
    "program_name": "晚间新闻", "content_name": "晚间新闻 第一期", "record_type": 1,
    "begin_time": "2013-05-01 19:00:00", "end_time": "2013-05-01 19:30:00",
    "create_time": "2013-05-01 19:30:00", "update_time": "2013-05-01 19:31:00", "status": 1, "size": 73400320},
   {"order_code": "A1002", "channel_id": "2", "channel_name": "电影频道", "program_id": "P2",
    "program_name": "周末影院", "content_name": "周末影院", "record_type": 1,
    "begin_time": "2013-05-04 20:00:00", "end_time": "2013-05-04 22:00:00",
    "create_time": "2013-05-04 22:00:00", "update_time": "2013-05-04 22:01:00", "status": 0, "size": 1073741824}],
  "tv_tasks": [
   {"id": "1", "task_no": "T1", "file_id": "0", "file_size": 1024, "file_name": "日出.jpg", "file_path": "/图片/",
    "file_full_path": "/图片/日出.jpg", "sync_status": 1, "sync_msg": "已推送",
    "create_time": "2013-05-02 10:00:00", "last_modified": "2013-05-02 10:05:00"}]},
 {"name": "unbound", "password": "unbound1", "user_name": "未绑定用户", "user_id": "10002",
  "items": [{"path": "/a.txt", "text": "a"}]},
 {"name": "expired", "password": "expired1", "user_name": "到期用户", "user_id": "10003", "expired": true}
]})";
    return load(store, QByteArray(demo), error);
}

} // namespace DevFixture
