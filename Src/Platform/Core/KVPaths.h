#pragma once
// The application's home: the stand-in for the mobile sandbox. Everything the app
// stores lives below it (Documents/, Library/Caches/, Library/Preferences/).
#include <QString>

namespace KVPaths {

// KORVEL_HOME, or the folder given with setHome (--home), or the XDG data folder of the app.
QString home();
void setHome(const QString &folder);

QString documents();   // <home>/Documents
QString caches();      // <home>/Library/Caches
QString preferences(); // <home>/Library/Preferences

// Creates the folder when it is missing; answers the path.
QString ensure(const QString &folder);

} // namespace KVPaths
