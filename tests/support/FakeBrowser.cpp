/*
 * Writes a shell script into the test folder and replaces its permissions outright, so that
 * executable = false leaves a browser that exists but cannot be started.
 */
#include "support/FakeBrowser.h"

#include <QFile>

QString installFakeBrowser(const TestFolder &folder, const QByteArray &body, bool executable)
{
    folder.write("browser/chromium", "#!/bin/sh\n" + body + "\n");
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(folder.file("browser/chromium"), permissions);
    return folder.file("browser");
}
