#pragma once

#include <QString>

// A temporary folder of one browser's own (its TMPDIR): everything the browser and its
// libraries put into the temporary folder (its singleton socket folder, the sound library's
// folders) lands inside it and goes with it, however the browser ended. The name carries the
// gateway's process id, so the folders of a gateway that was killed are found and removed by
// the next one.
class BrowserTempFolder
{
public:
    BrowserTempFolder() = default;
    ~BrowserTempFolder() { remove(); }
    BrowserTempFolder(const BrowserTempFolder &) = delete;
    BrowserTempFolder &operator=(const BrowserTempFolder &) = delete;

    // Makes a new folder (mode 0700) in the system temporary folder, removing the one held
    // before. False (and no folder) when it cannot be made.
    bool create();
    // Removes the folder and everything in it; nothing when none is held.
    void remove();
    QString path() const { return m_path; }

    // Removes the folders left by gateways that no longer run (owned by this user, named as
    // ours, right inside the temporary folder). Returns how many were removed.
    static int removeStale();

private:
    QString m_path;
};
