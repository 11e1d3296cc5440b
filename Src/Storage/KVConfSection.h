#pragma once
// The sections of the per-user settings (table conf) and their values.
#include <QString>

namespace KVConfSection {

inline const QString UploadPath = QStringLiteral("upload_path"); // default ""
// "raw", "high", "medium" or "low"; default "medium"
inline const QString ImageSaveLevel = QStringLiteral("image_save_level");
// "true" or "false"; default "false"
inline const QString UploadWifiOnly = QStringLiteral("upload_wifi_only");
// "raw" for full pictures, "thumb" for thumbnails; no default row
inline const QString ImageBrowseLevel = QStringLiteral("image_browse_level");

} // namespace KVConfSection

// The one section of table global_conf: the server address saved with the account.
inline const QString KVGlobalSectionNetworkAddress = QStringLiteral("section_networkaddress");
