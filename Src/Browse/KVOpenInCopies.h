#pragma once
// The copies a screen offers to another application: each in a private folder of its own (owner
// only) below "<Caches>/open_in", under the cached copy's own file name, so the other application
// never gets a path into the cache folder and nothing there is ever deleted for it. The menu
// reports its dismissal before the chosen application has the file, so a copy that was handed over
// stays until the application's next start, which empties the folder (emptyFolder).
#include <QString>

namespace KVOpenInCopies {

// "<Caches>/open_in".
QString folder();
// A copy of the file in a new private folder; null when it cannot be made.
QString make(const QString &source);
// Deletes a copy that make() answered, with its folder; any other path is left alone (false).
bool remove(const QString &copy);
// Deletes every copy (at start-up).
void emptyFolder();

} // namespace KVOpenInCopies
