#pragma once

#include "model/TTypeNumber.h"

#include <QDateTime>
#include <QString>

// Turns what callers pass as a destination into a chat identifier ("<digits>@c.us") and a
// number reported by the page into a display form ("+55 (11) 9.1234-5678").
class RAdivovAdjusteNumber
{
public:
    bool AutoAdjust = true;
    int LengthDDI = 2;
    int LengthDDD = 2;
    int LengthPhone = 8;
    bool AllowOneDigitMore = true;
    int DDIDefault = 55;

    // Throws EngineError(TXT_INVALID_NUMBER) when no identifier can be made.
    QString FormatIn(const QString &PNum);
    // FormatIn in two halves, so that concurrent callers only serialise the record of the
    // last adjustment: the identifier alone (throws like FormatIn), then its record.
    QString Adjusted(const QString &PNum) const;
    void Remember(const QString &result);
    QString FormatOut(const QString &PNum) const;

    const QString &LastAdjuste() const { return FLastAdjuste; }
    QDateTime LastAdjustDt() const;
    TTypeNumber LastType() const { return FLastType; }
    const QString &LastDDI() const { return FLastDDI; }
    const QString &LastDDD() const { return FLastDDD; }
    const QString &LastNumber() const { return FLastNumber; }

private:
    QString FLastAdjuste;
    // Kept as a count: a local QDateTime per send asked the time zone file every time.
    qint64 FLastAdjustMs = -1;
    TTypeNumber FLastType = TypUndefined;
    QString FLastDDI;
    QString FLastDDD;
    QString FLastNumber;
};
