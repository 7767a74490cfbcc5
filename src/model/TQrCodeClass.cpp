/*
 * Classifies a QR code answer by the first four characters of the captured value, then parses it
 * and decodes the picture. The tag is checked on the raw text first, so a refused answer never
 * reaches construct or the last code remembered by the process. DecodeQrCodeImage has to come
 * after construct, since it works on the parsed value.
 */
#include "model/TQrCodeClass.h"

#include "model/EResponseRejected.h"

#include <optional>

namespace {

// In {"name":"getQrCode","result":{"AQrCode":"...  the value starts at character 42.
constexpr qsizetype kTagPosition = 41;
// The three known tags are four characters long, so one cut serves for them all.
constexpr qsizetype kTagLength = 4;

std::optional<TQrCodeRet> tagOf(const QString &text)
{
    // On a text shorter than 42 characters mid gives an empty string, which matches no tag.
    const QString tag = text.mid(kTagPosition, kTagLength);
    if (tag.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return TQR_Http;
    if (tag.compare(QLatin1String("/img"), Qt::CaseInsensitive) == 0)
        return TQR_Img;
    if (tag.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return TQR_Data;
    return std::nullopt;
}

} // namespace

TQrCodeClass::TQrCodeClass() = default;

TQrCodeClass::TQrCodeClass(const QString &text, TQrCodeRets required)
{
    const std::optional<TQrCodeRet> tag = tagOf(text);
    // A required set must hold exactly one tag: {TQR_Http, TQR_Data} is refused even for a value
    // that starts with "data". An empty set accepts an answer with or without a known tag.
    if (!required.empty() && (required.count() != 1 || !tag || !required.contains(*tag)))
        throw EResponseRejected("resposta de QR code sem a marca exigida");
    if (tag)
        m_tags.insert(*tag);
    construct(text);
    // The pointer is null when construct has created no result, and then there is nothing to
    // decode.
    if (result)
        result->DecodeQrCodeImage();
}

TQrCodeClass::~TQrCodeClass() = default;

const jsonmap::FieldTable<TQrCodeClass> &TQrCodeClass::fields()
{
    static const jsonmap::FieldTable<TQrCodeClass> table{
        jsonmap::field("result", &TQrCodeClass::result),
        jsonmap::computed<TQrCodeClass>("Tags",
                                        [](const TQrCodeClass &o) {
                                            // The constructor inserts one tag at most, so this
                                            // gives an empty array or a single name such as
                                            // "TQR_Data".
                                            jsonmap::OutJson tags = jsonmap::OutJson::array();
                                            for (TQrCodeRet tag : {TQR_Http, TQR_Img, TQR_Data}) {
                                                if (o.Tags().contains(tag))
                                                    tags.push_back(QrCodeRetName(tag));
                                            }
                                            return tags;
                                        }),
    };
    return table;
}
