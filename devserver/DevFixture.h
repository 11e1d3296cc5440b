#pragma once
// Seeds a new state folder from a fixture: accounts with their folders and files, TV
// records and push history, rights strings, error codes and expiry. A fixture is JSON:
//
// {"accounts": [{"name": "alice", "password": "secret", "user_name": "Alice", "user_id": "1001",
//    "disk_id": "d1", "capacity": 10737418240, "mobile": "", "email": "", "selvane": "", "tv": "",
//    "expired": false, "error": "", "error_msg": "",
//    "items": [{"path": "/文档", "dir": true, "rights": "111111", "error": "751", "error_msg": ""},
//              {"path": "/文档/a.txt", "text": "UTF-8 content"},
//              {"path": "/b.bin", "size": 1000000},          (made-up bytes, the same every time)
//              {"path": "/c.dat", "base64": "AAEC"},
//              {"path": "/d.jpg", "generate": "picture"}],   (picture, pdf, gb18030, audio, video)
//    "tv_records": [{"program_name": "...", ...}], "tv_tasks": [{"file_name": "...", ...}]}]}
//
// Folders on an item's path are made as needed; "text" with "generate": "gb18030" is stored
// in that encoding.
#include "DevStore.h"

#include <QByteArray>
#include <QString>

namespace DevFixture {

// What one item may ask for; a fixture past them is refused with a reason.
struct Limits
{
    qint64 maxBytes = qint64(16) << 30; // "size": made-up bytes written to the state folder
    int maxPictureSide = 8192;          // "width", "height" of a "picture"
    double maxAudioSeconds = 600;       // "seconds" of an "audio"
    int maxVideoFrames = 1000;          // "frames" of a "video"
};

bool load(DevStore &store, const QByteArray &json, QString *error, const Limits &limits = Limits());
bool loadFile(DevStore &store, const QString &path, QString *error);
// The demo: a few accounts and generated sample content of every kind the client opens.
bool loadDemo(DevStore &store, QString *error);

} // namespace DevFixture
