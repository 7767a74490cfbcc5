#include "browser/console/ConfigureNetWork.h"
#include "browser/console/TNetworkSettingsView.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedPrompt.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <gtest/gtest.h>

namespace {
// The dialog as the user answers it.
struct Script
{
    bool confirm = true;
    TNetworkSettingsView::Entry entry;
    std::optional<TNetworkSettings> filledWith;
};

struct FakeDialog final : TNetworkSettingsView
{
    explicit FakeDialog(Script &script) : script(script) {}
    void fill(const TNetworkSettings &settings) override { script.filledWith = settings; }
    bool execute() override { return script.confirm; }
    Entry entry() const override { return script.entry; }
    Script &script;
};

class NetworkDialogFlow : public ::testing::Test
{
protected:
    NetworkDialogFlow()
    {
        TNetworkSettings::setCurrent(std::nullopt);
        TNetworkSettingsView::Factory::install(
            [this] { return std::make_unique<FakeDialog>(script); });
        folder.write("Config.ini", kOriginal);
        script.entry.settings.ProxyType = TNetworkSettings::ptFixedServers;
        script.entry.settings.ProxyServer = "proxy.lan";
        script.entry.settings.ProxyScheme = TNetworkSettings::psSOCKS5;
        script.entry.settings.ProxyPassword = "pw";
        script.entry.portText = "1080";
    }
    ~NetworkDialogFlow() override
    {
        TNetworkSettingsView::Factory::install({});
        TNetworkSettings::setCurrent(std::nullopt);
    }

    bool run()
    {
        return ConfigureNetWork([this](const TNetworkSettings &s) {
            applied.push_back(s);
            if (applyFails)
                throw std::runtime_error("browser did not restart");
        });
    }
    QByteArray file() const { return folder.read("Config.ini"); }

    static constexpr const char *kOriginal = "[Informacao]\nVersao=1\n";
    TestFolder folder;
    ScriptedPrompt prompt;
    Script script;
    std::vector<TNetworkSettings> applied;
    bool applyFails = false;
};
} // namespace

TEST_F(NetworkDialogFlow, ConfirmedSettingsBecomeCurrentAreAppliedAndSaved)
{
    ASSERT_TRUE(run());
    ASSERT_TRUE(script.filledWith);
    EXPECT_EQ(*script.filledWith, TNetworkSettings{}) << "nothing confirmed yet: the defaults";

    TNetworkSettings expected = script.entry.settings;
    expected.ProxyPort = 1080;
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], expected);
    EXPECT_EQ(TNetworkSettings::current(), expected);
    EXPECT_EQ(IniStore::readString("Config NetWork", "ProxyScheme"), "2");
    EXPECT_EQ(IniStore::readString("Config NetWork", "ProxyPort"), "1080");
    EXPECT_TRUE(file().startsWith(kOriginal));
    EXPECT_TRUE(prompt.messages().isEmpty());

    // The next opening shows what this session confirmed.
    script.confirm = false;
    ASSERT_TRUE(run());
    EXPECT_EQ(script.filledWith, expected);
}

TEST_F(NetworkDialogFlow, CancelChangesNothingAndAnswersTrue)
{
    script.confirm = false;
    EXPECT_TRUE(run());
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(TNetworkSettings::current());
    EXPECT_EQ(file(), kOriginal);
}

TEST_F(NetworkDialogFlow, UnusableEntryFailsBeforeAnythingIsAppliedOrSaved)
{
    for (const char *port : {"", "70000"}) {
        script.entry.portText = port;
        EXPECT_FALSE(run()) << port;
        EXPECT_TRUE(applied.empty());
        EXPECT_FALSE(TNetworkSettings::current());
        EXPECT_EQ(file(), kOriginal);
    }
    ASSERT_EQ(prompt.messages().size(), 2);
    EXPECT_EQ(prompt.messages()[0], "'' is not a valid integer value");
}

TEST_F(NetworkDialogFlow, ApplyFailureAnswersFalseAndSavesNothing)
{
    applyFails = true;
    EXPECT_FALSE(run());
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(file(), kOriginal);
    EXPECT_EQ(prompt.messages(), QStringList{"browser did not restart"});
    // Set before the failure, so a retry starts from what the user entered.
    ASSERT_TRUE(TNetworkSettings::current());
    EXPECT_EQ(TNetworkSettings::current()->ProxyServer, "proxy.lan");
}

TEST_F(NetworkDialogFlow, SaveFailureAnswersFalse)
{
    IniStore::setFilePathForTesting(folder.file("missing/dir/Config.ini"));
    EXPECT_FALSE(run());
    IniStore::setFilePathForTesting({});
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(prompt.messages().size(), 1);
}

TEST_F(NetworkDialogFlow, HeadlessHasNoDialogAndChangesNothing)
{
    TNetworkSettingsView::Factory::install({});
    EXPECT_TRUE(run());
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(TNetworkSettings::current());
    EXPECT_EQ(file(), kOriginal);
}
