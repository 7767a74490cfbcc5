#pragma once

#include "model/TTypeHeader.h"

#include <QString>
#include <cstdint>
#include <functional>

class TResponseObject;

// The engine's run-time settings. Values live in the object; the two attachment settings are
// also recorded under "Path Defines" in "Config.ini" when they change (nothing reads them back).
class RAdivovConfig
{
public:
    using NotificationCenter = std::function<void(TTypeHeader, const QString &, TResponseObject *)>;

    // designing: the owner is in a designer and no default folder is derived.
    explicit RAdivovConfig(bool designing = false);

    bool AutoStart = false;
    int32_t AutoDelay = 2500;
    bool AutoDelete = false;
    int32_t SecondsMonitor = 3;
    NotificationCenter OnNotificationCenter;

    int16_t LowBatteryIs() const { return FLowBatteryIs; }
    // Throws EngineError(TXT_VALUE_RANGE_5_90) outside 5..90 and keeps the old value.
    void SetLowBatteryIs(int16_t value);

    int16_t Zoom() const { return FZoom; }
    // Stores 0..-5 (positive values count as zoom-out steps) and notifies Th_AlterConfig.
    void SetZoom(int16_t value);

    bool ReceiveAttachmentAuto() const { return FReceiveAttachmentAuto; }
    void SetReceiveAttachmentAuto(bool value);

    const QString &ReceiveAttachmentPath() const { return FReceiveAttachmentPath; }
    // Creates value + "Anexos"; throws EngineError(TXT_DIR_CREATE_ERROR + folder) and keeps the
    // old path when that fails.
    void SetReceiveAttachmentPath(const QString &value);

private:
    bool m_designing;
    int16_t FLowBatteryIs = 30;
    int16_t FZoom = -1;
    bool FReceiveAttachmentAuto = false;
    QString FReceiveAttachmentPath;
};
