#include "engine/RAdivovConfig.h"

#include "util/AppFolder.h"
#include "util/EngineError.h"
#include "util/IniStore.h"
#include "util/PrivateFiles.h"
#include "util/TEngineTexts.h"

#include <QDir>

namespace {
const char *kSection = "Path Defines";

QString withDelimiter(QString path)
{
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path;
}
} // namespace

RAdivovConfig::RAdivovConfig(bool designing) : m_designing(designing)
{
    // Through the setter, so the folder exists and both records are written at construction.
    SetReceiveAttachmentAuto(true);
}

void RAdivovConfig::SetLowBatteryIs(int16_t value)
{
    if (value < 5 || value > 90)
        throw EngineError(EngineText(TXT_VALUE_RANGE_5_90));
    FLowBatteryIs = value;
}

void RAdivovConfig::SetZoom(int16_t value)
{
    if (value == FZoom)
        return;
    // 3 is stored as -3; 10 becomes -10 and is then limited to -5.
    int16_t z = value <= 0 ? value : int16_t(-value);
    if (z < -5)
        z = -5;
    FZoom = z;
    if (OnNotificationCenter)
        OnNotificationCenter(Th_AlterConfig, QString(), nullptr);
}

void RAdivovConfig::SetReceiveAttachmentAuto(bool value)
{
    if (value == FReceiveAttachmentAuto)
        return;
    // In a designer the empty path equals the stored one, so the path setter returns at once and
    // no folder is created.
    if (value && FReceiveAttachmentPath.trimmed().isEmpty())
        SetReceiveAttachmentPath(m_designing ? QString() : AppFolder::PastaAplicacao());
    FReceiveAttachmentAuto = value;
    IniStore::writeString(kSection, "Auto Receiver attached", value ? "-1" : "0");
}

void RAdivovConfig::SetReceiveAttachmentPath(const QString &value)
{
    if (value == FReceiveAttachmentPath)
        return;
    const QString dir = withDelimiter(value) + EngineText(TXT_ATTACHMENTS);
    if (!PrivateFiles::makeFolder(dir)) // received files are the owner's only
        throw EngineError(EngineText(TXT_DIR_CREATE_ERROR) + dir);
    FReceiveAttachmentPath = withDelimiter(dir);
    IniStore::writeString(kSection, "Auto Receiver attached Path", value);
}
