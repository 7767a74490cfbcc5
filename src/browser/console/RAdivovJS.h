#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;
class TCEFConfig;

// Errors and rejected operations: sender, error text, detail.
using TOnErroInternal =
    std::function<void(QObject *Sender, const QString &PError, const QString &PInfoAdc)>;

// The version header of a page script (its first two lines).
struct RAdivovJSDefine
{
    QString Version_JS;
    QString Version_RAdivovMin;
    QString Version_CEF4Min;
};

// Holds the page script "js.abr" that the console injects into WhatsApp Web: refreshes it from
// the download address (JSURL, HTTPS only) when the local copy is old or missing, falls back to
// the local file, validates every candidate and tells whether a usable script is loaded.
// Without a download address the local file is the only source. With "Chave Script" set, a
// download counts only with a valid Ed25519 signature at JSURL + ".sig"; a download refused
// for its signature or for not being UTF-8 is reported (OnErrorInternal, else the user
// prompt, and the error log) and the local script stays.
// Runs on the UI thread; a download blocks it for at most AutoUpdateTimeOut seconds while the
// event loop keeps being serviced.
class RAdivovJS : public QObject
{
public:
    // Loads at once. config defaults to GlobalCEFApp.
    explicit RAdivovJS(QObject *Owner = nullptr, TCEFConfig *config = nullptr);
    ~RAdivovJS() override;

    // Loads a script (download when due, else or on failure the local file). Answers whether
    // the chosen source produced one; Ready tells whether a script is held.
    bool UpdateNow();
    // Removes the download scratch file.
    void DelFileTemp();

    bool AutoUpdate = true;
    int AutoUpdateTimeOut = 10; // seconds
    std::function<void(QObject *Sender)> OnUpdateJS;
    TOnErroInternal OnErrorInternal;

    const QStringList &JSScript() const { return m_script; }
    void setJSScript(const QStringList &lines) { m_script = lines; }
    QString JSURL() const;
    QString JSVersion() const { return m_version; }
    bool Ready() const { return m_ready; }
    const RAdivovJSDefine &InjectJSDefine() const { return m_define; }
    // The scratch file of the last download; empty when there is none.
    QString scratchFile() const;
    // Why the last download was refused (signature, encoding); empty when it was not.
    QString lastRefusal() const { return m_lastRefusal; }

    // The header of a page script that is whole: UTF-8, at least kMinLines lines, a header
    // with the three columns and a Version_JS, and the three markers. No version check, no
    // side effect; nullopt for anything else.
    static std::optional<RAdivovJSDefine> wholeScriptHeader(const QByteArray &bytes);
    // The header as the loader reads it (any encoding it reads), without further checks.
    static std::optional<RAdivovJSDefine> headerOf(const QByteArray &bytes);
    // Where refusals go besides the user: the error log installs itself here.
    static void setRefusalLog(std::function<void(const QString &text)> log);
    // "Script recusado (js.abr): " followed by the reason.
    static const QString kRefusedPrefix;

    static constexpr int kMinLines = 1400;
    static const QString kComponentVersion; // "4.0.4.0"
    static const QString
        kRuntimeVersion; // "78.3.0", the browser version scripts are checked against

private:
    bool loadFrom(const QString &candidate);
    QString downloadCandidate();
    bool validate(const QStringList &lines);
    bool readHeader(const QStringList &lines);
    void versionRefused(const QString &text);
    bool signatureAccepted(const QByteArray &body);
    void refuse(const QString &reason);

    TCEFConfig &m_config;
    QStringList m_script;
    QString m_version;
    bool m_ready = false;
    RAdivovJSDefine m_define;
    std::unique_ptr<QTemporaryFile> m_scratch;
    QString m_lastRefusal;
};
