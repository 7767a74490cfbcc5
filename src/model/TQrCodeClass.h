#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"
#include "model/TQrCodeRet.h"
#include "model/TResultQRCodeClass.h"

#include <memory>

// A QR code capture answer, built from the whole console line. Tags tells what the captured
// value starts with; with a required tag, an answer that does not start with it raises
// EResponseRejected before anything is parsed.
class TQrCodeClass : public TMappedClass<TQrCodeClass, TClassPadrao>
{
public:
    std::unique_ptr<TResultQRCodeClass> result;

    TQrCodeClass();
    explicit TQrCodeClass(const QString &text, TQrCodeRets required = {});
    ~TQrCodeClass() override;

    TQrCodeRets Tags() const { return m_tags; }

    QString className() const override { return QStringLiteral("TQrCodeClass"); }
    static const jsonmap::FieldTable<TQrCodeClass> &fields();

private:
    TQrCodeRets m_tags;
};
