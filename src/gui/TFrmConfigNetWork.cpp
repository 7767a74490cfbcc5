/*
 * Presents the network settings as a modal form and moves them between a TNetworkSettings and the
 * widgets. Once install has registered the dialog with the factory, the order of use is fill,
 * execute, entry: load the values, wait for the user's decision, read the widgets back. In
 * between, the widgets are the only store; no settings object is kept. The port alone comes back
 * as text rather than as a number.
 */
#include "gui/TFrmConfigNetWork.h"

#include "util/TEngineTexts.h"
#include "util/UiThread.h"
#include "util/UserPrompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The label starts without a parent and gets one from the grid it is added to. Word wrap keeps a
// long caption from widening the whole dialog.
QLabel *label(TTextKey key, QWidget *buddy)
{
    auto *result = new QLabel(EngineText(key));
    result->setBuddy(buddy);
    result->setWordWrap(true);
    return result;
}

// Takes two grid columns, the caption in column and the field right after it, so a second pair in
// the same row starts at column 2 and puts its field in column 3.
void addRow(QGridLayout *grid, int row, int column, TTextKey key, QWidget *field)
{
    grid->addWidget(label(key, field), row, column);
    grid->addWidget(field, row, column + 1);
}
} // namespace

TFrmConfigNetWork::TFrmConfigNetWork(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmConfigNetWork"));
    setWindowTitle(EngineText(TXT_LAN_SETTINGS));
    setModal(true);

    ProxyTypeCbx = new QComboBox;
    ProxyTypeCbx->setObjectName(QStringLiteral("ProxyTypeCbx"));
    // The position of an item is its value: fill and entry convert between index and setting, so
    // reordering or inserting items changes what a stored setting means. The same holds for the
    // scheme list below.
    ProxyTypeCbx->addItems({"Direct", "Autodetect", "System", "Fixed servers", "PAC script"});
    ProxySchemeCb = new QComboBox;
    ProxySchemeCb->setObjectName(QStringLiteral("ProxySchemeCb"));
    ProxySchemeCb->addItems({"HTTP", "SOCKS4", "SOCKS5"});
    ProxyServerEdt = addEdit("ProxyServerEdt");
    ProxyPortEdt = addEdit("ProxyPortEdt");
    ProxyPortEdt->setMaxLength(5);
    // Accepts up to five digits, including none at all and numbers above 65535 such as 99999; the
    // text is not converted in this class.
    ProxyPortEdt->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this));
    ProxyPortEdt->setText(QStringLiteral("80"));
    ProxyUsernameEdt = addEdit("ProxyUsernameEdt");
    ProxyPasswordEdt = addEdit("ProxyPasswordEdt");
    ProxyPasswordEdt->setEchoMode(QLineEdit::Password);
    ProxyScriptURLEdt = addEdit("ProxyScriptURLEdt");
    ProxyByPassListEdt = addEdit("ProxyByPassListEdt");
    MaxConnectionsPerProxyEdt = new QSpinBox;
    MaxConnectionsPerProxyEdt->setObjectName(QStringLiteral("MaxConnectionsPerProxyEdt"));
    MaxConnectionsPerProxyEdt->setRange(TNetworkSettings::kMinConnectionsPerProxy,
                                        TNetworkSettings::kMaxConnectionsPerProxy);
    MaxConnectionsPerProxyEdt->setValue(32);
    HeaderNameEdt = addEdit("HeaderNameEdt");
    HeaderValueEdt = addEdit("HeaderValueEdt");

    auto *buttons = new QDialogButtonBox;
    // The roles only decide where the buttons are placed; the box's own accepted and rejected
    // signals stay unconnected, and each button is wired by itself below.
    BntOk = buttons->addButton(EngineText(TXT_BTN_SAVE), QDialogButtonBox::AcceptRole);
    BntOk->setObjectName(QStringLiteral("BntOk"));
    BntCancel = buttons->addButton(EngineText(TXT_BTN_CANCEL), QDialogButtonBox::RejectRole);
    BntCancel->setObjectName(QStringLiteral("BntCancel"));
    // "Salvar" asks first; only its answer closes the dialog.
    connect(BntOk, &QPushButton::clicked, this,
            [this] { UiThread::guarded("TFrmConfigNetWork::BntOk", [this] { BntOkClick(); }); });
    connect(BntCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    // Both group builders place the member widgets in their grids, so every field has to be
    // created before this point. The fields were made without a parent and get their owner here.
    layout->addWidget(proxyGroup());
    layout->addWidget(headerGroup());
    layout->addStretch();
    layout->addWidget(buttons);
    resize(450, 412);
}

QGroupBox *TFrmConfigNetWork::proxyGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Proxy "));
    auto *grid = new QGridLayout(group);
    // Two label-and-field pairs per row, then the long fields under their labels.
    addRow(grid, 0, 0, TXT_LBL_TYPE, ProxyTypeCbx);
    addRow(grid, 0, 2, TXT_LBL_PROTOCOL, ProxySchemeCb);
    addRow(grid, 1, 0, TXT_LBL_SERVER, ProxyServerEdt);
    addRow(grid, 1, 2, TXT_LBL_PORT, ProxyPortEdt);
    addRow(grid, 2, 0, TXT_LBL_USER, ProxyUsernameEdt);
    addRow(grid, 2, 2, TXT_LBL_PASSWORD, ProxyPasswordEdt);
    // The script and bypass captions and fields span all four columns, each on a row of its own.
    grid->addWidget(label(TXT_LBL_AUTOCONFIG_SCRIPT, ProxyScriptURLEdt), 3, 0, 1, 4);
    grid->addWidget(ProxyScriptURLEdt, 4, 0, 1, 4);
    grid->addWidget(label(TXT_LBL_PROXY_BYPASS, ProxyByPassListEdt), 5, 0, 1, 4);
    grid->addWidget(ProxyByPassListEdt, 6, 0, 1, 4);
    // The caption covers columns 0 to 2, which leaves column 3, under the port field, for the spin
    // box.
    grid->addWidget(label(TXT_LBL_MAX_CONNECTIONS, MaxConnectionsPerProxyEdt), 7, 0, 1, 3);
    grid->addWidget(MaxConnectionsPerProxyEdt, 7, 3);
    // Spare width is shared 3 to 1 between the two field columns: of 80 extra pixels the server
    // column gets 60 and the port column 20.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    return group;
}

QGroupBox *TFrmConfigNetWork::headerGroup()
{
    auto *group = new QGroupBox(EngineText(TXT_LBL_CUSTOM_HEADERS));
    auto *grid = new QGridLayout(group);
    addRow(grid, 0, 0, TXT_LBL_HEADER_NAME, HeaderNameEdt);
    addRow(grid, 1, 0, TXT_LBL_HEADER_VALUE, HeaderValueEdt);
    return group;
}

QLineEdit *TFrmConfigNetWork::addEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

void TFrmConfigNetWork::install()
{
    // Each call of the lambda builds a new dialog without a parent, owned through the returned
    // unique_ptr, so no entries carry over from an earlier one.
    TNetworkSettingsView::Factory::install([] { return std::make_unique<TFrmConfigNetWork>(); });
}

void TFrmConfigNetWork::fill(const TNetworkSettings &settings)
{
    // The stored scheme and type go through the same conversions that entry uses on the way back,
    // so both directions share one mapping.
    ProxySchemeCb->setCurrentIndex(TNetworkSettings::proxySchemeFromIndex(settings.ProxyScheme));
    ProxyTypeCbx->setCurrentIndex(TNetworkSettings::proxyTypeFromIndex(settings.ProxyType));
    ProxyServerEdt->setText(settings.ProxyServer);
    ProxyPortEdt->setText(QString::number(settings.ProxyPort));
    ProxyUsernameEdt->setText(settings.ProxyUsername);
    ProxyPasswordEdt->setText(settings.ProxyPassword);
    ProxyScriptURLEdt->setText(settings.ProxyScriptURL);
    ProxyByPassListEdt->setText(settings.ProxyByPassList);
    HeaderNameEdt->setText(settings.CustomHeaderName);
    HeaderValueEdt->setText(settings.CustomHeaderValue);
    // The spin box clamps to its range, so a stored value outside the limits shows as the nearest
    // limit.
    MaxConnectionsPerProxyEdt->setValue(settings.MaxConnectionsPerProxy);
}

bool TFrmConfigNetWork::execute()
{
    // Only BntOkClick accepts the dialog; Cancel, Escape and the close button all end in false.
    return exec() == QDialog::Accepted;
}

TNetworkSettingsView::Entry TFrmConfigNetWork::entry() const
{
    Entry result;
    TNetworkSettings &s = result.settings;
    s.ProxyType = TNetworkSettings::proxyTypeFromIndex(ProxyTypeCbx->currentIndex());
    s.ProxyServer = ProxyServerEdt->text();
    s.ProxyUsername = ProxyUsernameEdt->text();
    s.ProxyPassword = ProxyPasswordEdt->text();
    s.ProxyScriptURL = ProxyScriptURLEdt->text();
    s.ProxyByPassList = ProxyByPassListEdt->text();
    s.CustomHeaderName = HeaderNameEdt->text();
    s.CustomHeaderValue = HeaderValueEdt->text();
    s.MaxConnectionsPerProxy = MaxConnectionsPerProxyEdt->value();
    s.ProxyScheme = TNetworkSettings::proxySchemeFromIndex(ProxySchemeCb->currentIndex());
    // Handed over as typed, possibly empty. settings.ProxyPort is not set here, so the caller has
    // to derive the port from this text.
    result.portText = ProxyPortEdt->text();
    return result;
}

void TFrmConfigNetWork::BntOkClick()
{
    // The empty title lets MessageBoxPrompt fall back to the application title. On a refusal the
    // dialog stays open with all entries intact.
    if (UserPrompt::instance().confirm({}, EngineText(TXT_CONFIRM_APPLY_SETTINGS)))
        accept();
    else
        ProxyTypeCbx->setFocus();
}
