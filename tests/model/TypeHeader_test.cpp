#include "model/TTypeHeader.h"

#include <gtest/gtest.h>

TEST(TypeHeader, KeepsTheNumericValuesOtherLayersRelyOn)
{
    const std::pair<TTypeHeader, const char *> anchors[] = {
        {Th_None, "Th_None"},
        {Th_GetQrCodeForm, "Th_GetQrCodeForm"},
        {Th_getIsDelivered, "Th_getIsDelivered"},
        {Th_GetReserv7, "Th_GetReserv7"},
        {Th_getAllGroupAdmins, "Th_getAllGroupAdmins"},
        {Th_Disconnected, "Th_Disconnected"},
        {Th_ConnectingFt_HTTP, "Th_ConnectingFt_HTTP"},
        {Th_AlterConfig, "Th_AlterConfig"},
        {Th_GetIncomingCall, "Th_GetIncomingCall"},
    };
    // Paired with anchors by position, so both arrays must grow together. The last value, 43, fits
    // the count of 44.
    const int values[] = {0, 7, 11, 17, 22, 23, 29, 38, 43};
    for (size_t i = 0; i < std::size(anchors); ++i) {
        EXPECT_EQ(int(anchors[i].first), values[i]) << anchors[i].second;
        EXPECT_STREQ(TypeHeaderName(anchors[i].first), anchors[i].second);
    }
    EXPECT_EQ(TTypeHeaderCount, 44);
    // One past the end gives an empty string, not a null pointer.
    EXPECT_STREQ(TypeHeaderName(TTypeHeader(44)), "");
}

TEST(TypeHeader, EveryNameWithoutItsPrefixMapsBackToItsValue)
{
    for (int i = 0; i < TTypeHeaderCount; ++i) {
        // Cuts the three characters of "Th_", so no shorter name may be caught by an earlier
        // header that contains it.
        const QString name = QString::fromLatin1(TypeHeaderName(TTypeHeader(i))).mid(3);
        EXPECT_EQ(int(TypeHeaderFromName(name)), i) << name.toStdString();
        EXPECT_EQ(int(TypeHeaderFromName(name.toUpper())), i) << name.toStdString();
    }
}

TEST(TypeHeader, MapsMessageNames)
{
    // "th_" occurs in the first header already and so gives Th_None, the same value as no match.
    const std::pair<const char *, TTypeHeader> cases[] = {
        {"getUnreadMessages", Th_GetUnreadMessages},
        {"getQrCode", Th_GetQrCodeForm}, // first full name containing it
        {"getQrCodeWEB", Th_GetQrCodeWEB},
        {"qrcodeweb", Th_GetQrCodeWEB},
        {"", Th_None},
        {"   ", Th_None},
        {"xyz", Th_None},
        {"  GETME \t\r\n", Th_GetMe},
        {"Th_GetMe", Th_GetMe}, // the full name contains itself
        {"connect", Th_OnChangeConnect},
        {"disconnect", Th_Disconnected},
        {"reserv", Th_GetReserv2},
        {"number", Th_GetMyNumber},
        {"th_", Th_None},
        {"getmenot", Th_None},
        {"somethingNew", Th_None},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_STREQ(TypeHeaderName(TypeHeaderFromName(QString::fromUtf8(name))),
                     TypeHeaderName(expected))
            << '"' << name << '"';
}

// Our page script's answers: exact names only, values apart from the specified ones, and no
// name that mapped before maps differently now.
TEST(TypeHeader, OwnAnswerNamesMatchExactlyAndChangeNoOtherName)
{
    const std::pair<const char *, TTypeHeader> cases[] = {
        {"PageScriptError", Th_PageScriptError},
        {" pagescripterror ", Th_PageScriptError},
        {"SelfCheck", Th_SelfCheck},
        {"GetPairingCode", Th_GetPairingCode},
        {"ScriptError", Th_None}, // part of ours: as unknown as before
        {"PairingCode", Th_None},
        {"Check", Th_GetCheckIsValidNumber}, // a specified substring match stays
        {"Th_SelfCheck", Th_None},
        {"connect", Th_OnChangeConnect}, // specified names keep their kinds
        {"GetMe", Th_GetMe},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_STREQ(TypeHeaderName(TypeHeaderFromName(QString::fromUtf8(name))),
                     TypeHeaderName(expected))
            << '"' << name << '"';
    EXPECT_EQ(int(Th_PageScriptError), 100);
    for (int i = 0; i < TTypeHeaderCount; ++i)
        EXPECT_FALSE(IsOwnTypeHeader(TTypeHeader(i))) << i;
    EXPECT_TRUE(IsOwnTypeHeader(Th_GetPairingCode));
    EXPECT_STREQ(TypeHeaderName(Th_SelfCheck), "Th_SelfCheck");
}
