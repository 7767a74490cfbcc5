/*
 * Builds a chat identifier from what a caller passes and a display form from a reported number,
 * cutting both by the length settings held in the object. FormatIn chains Adjusted, which computes
 * or throws without changing any state, and Remember, which stores the result and splits it back
 * into its parts. Because Adjusted comes first, a rejected number leaves the previous record as it
 * was.
 */
#include "engine/RAdivovAdjusteNumber.h"

#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/TEngineTexts.h"

QString RAdivovAdjusteNumber::FormatIn(const QString &PNum)
{
    QString result = Adjusted(PNum);
    Remember(result);
    return result;
}

QString RAdivovAdjusteNumber::Adjusted(const QString &PNum) const
{
    QString result = PNum;
    if (AutoAdjust) {
        QString digits = KeepDigits(PNum);
        const int minDigits = LengthDDD + LengthPhone;
        const int maxDigits = minDigits + (AllowOneDigitMore ? 1 : 0);
        if (digits.size() < minDigits)
            throw EngineError(EngineText(TXT_INVALID_NUMBER));
        if (digits.size() <= maxDigits) {
            // Compared as text: a local number whose area code equals the country code is
            // taken as already carrying it.
            const QString ddi = QString::number(DDIDefault);
            if (digits.left(LengthDDI) != ddi)
                digits.prepend(ddi);
            result = digits + "@c.us";
        }
    }
    // Catches an empty PNum when AutoAdjust is off, since the digit count is not tested then.
    if (result.isEmpty())
        throw EngineError(EngineText(TXT_INVALID_NUMBER));
    return result;
}

QDateTime RAdivovAdjusteNumber::LastAdjustDt() const
{
    // A negative count means nothing has been remembered yet, and the caller gets an invalid
    // QDateTime.
    return FLastAdjustMs < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(FLastAdjustMs);
}

void RAdivovAdjusteNumber::Remember(const QString &result)
{
    // Only the contact branch fills the parts again, so without clearing them a group would show
    // those of an earlier contact.
    FLastDDI.clear();
    FLastDDD.clear();
    FLastNumber.clear();
    FLastAdjustMs = QDateTime::currentMSecsSinceEpoch();
    FLastAdjuste = result;
    if (result.contains("@g.us")) {
        FLastType = TypGroup;
    } else if (result.size() == LengthDDI + LengthDDD + LengthPhone + 5) {
        FLastType = TypContact;
        FLastDDI = result.left(LengthDDI);
        FLastDDD = result.mid(LengthDDI, LengthDDD);
        FLastNumber = result.mid(LengthDDI + LengthDDD, LengthPhone);
    } else {
        FLastType = TypUndefined;
    }
}

namespace {
// Lays digits into an edit mask where '0' takes the next digit; positions without input stay
// blank and digits beyond the mask are dropped.
QString applyMask(const QString &mask, const QString &digits)
{
    QString out;
    qsizetype next = 0;
    for (const QChar m : mask) {
        if (m == '0')
            out += next < digits.size() ? digits.at(next++) : QChar(' ');
        else
            out += m;
    }
    return out;
}
} // namespace

QString RAdivovAdjusteNumber::FormatOut(const QString &PNum) const
{
    const QString ddi = PNum.left(LengthDDI);
    const QString ddd = PNum.mid(LengthDDI, LengthDDD);
    const QString rest = PNum.mid(LengthDDI + LengthDDD);
    // Nine digits need the longer mask: "912345678" gives "9.1234-5678", while "12345678" gives
    // "1234-5678".
    const QString masked =
        rest.size() > 8 ? applyMask("0.0000-0000", rest) : applyMask("0000-0000", rest);
    return "+" + ddi + " (" + ddd + ") " + masked;
}
