/*
 * Fixes the event keys and the two separators as shared constants, so that screens do not spell
 * them out. A screen passes a key to Setting's AnalyEvent, and KVAnalyticsEventName puts the
 * device kind in front of a key. The text in quotes, not the constant's name, is what enters the
 * event name, so editing it splits one event into two for whoever counts them.
 */
#pragma once
// The usage events the screens record, and how a record names them.
#include <QLatin1String>
#include <QString>

namespace KVAnalyticsEventKey {
inline constexpr QLatin1String login("login");
inline constexpr QLatin1String open_dir("open_dir");
inline constexpr QLatin1String upper_level("upper_level");
inline constexpr QLatin1String search_file("search_file");
inline constexpr QLatin1String refresh_file_list("refresh_file_list");
inline constexpr QLatin1String preview("preview"); // with the file's lower-case extension
// Recorded by KVDownloadScreen's constructor, so it counts download screens opened, not fetches
// started.
inline constexpr QLatin1String download_file("download_file");
inline constexpr QLatin1String dir("dir");
inline constexpr QLatin1String add_dir("add_dir");
inline constexpr QLatin1String add_dir_submit("add_dir_submit");
inline constexpr QLatin1String rename_file("rename_file");
inline constexpr QLatin1String rename_file_submit("rename_file_submit");
inline constexpr QLatin1String del_file("del_file");
inline constexpr QLatin1String upload_tv_file("upload_tv_file");
inline constexpr QLatin1String tras_panel("tras_panel");
inline constexpr QLatin1String upload_file("upload_file");
inline constexpr QLatin1String change_upload_path("change_upload_path");
inline constexpr QLatin1String upload_rec("upload_rec");
inline constexpr QLatin1String tras_upload_panel("tras_upload_panel");
inline constexpr QLatin1String cont_upload_task("cont_upload_task");
inline constexpr QLatin1String stop_upload_task("stop_upload_task");
// Four other keys begin with this text, for example upload_file and upload_rec, so events have to
// be compared by the whole key and not by a prefix.
inline constexpr QLatin1String upload("upload");
inline constexpr QLatin1String tv_files("tv_files");
inline constexpr QLatin1String upload_tv_tasks("upload_tv_tasks");
inline constexpr QLatin1String setting_panel("setting_panel");
inline constexpr QLatin1String mobile_bind_panel("mobile_bind_panel");
inline constexpr QLatin1String mb_code("mb_code");
inline constexpr QLatin1String mobile_bind("mobile_bind");
inline constexpr QLatin1String email_bind_panel("email_bind_panel");
inline constexpr QLatin1String email_bind("email_bind");
inline constexpr QLatin1String vxuser_bind_panel("vxuser_bind_panel");
inline constexpr QLatin1String vxuser_bind("vxuser_bind");
} // namespace KVAnalyticsEventKey

// "e<device kind>_<key>", for example "eiphone_open_dir".
QString KVAnalyticsEventName(const QString &key);

// The separators of the upload body: fields of a record, and records.
inline constexpr QLatin1String KVAnalyticsFieldSeparator("<!*!>");
// The two separators differ in their inner signs, so neither can be found inside the other.
inline constexpr QLatin1String KVAnalyticsRecordSeparator("<@*@>");
