// The access codes (made once, kept in the settings store, renewed) and the lock-out per
// address on the manual clock; --web's value.
#include <QString>
#include <gtest/gtest.h>

#include "app/TCommandLine.h"
#include "storage/Utils.h"
#include "tests/support/TControllerRig.h"
#include "tests/support/TManualClock.h"
#include "web/TWebAccess.h"
#include "web/WebCommands.h"

namespace {

// Two TWebAccess objects over the same cleared settings store are compared. A new object has no
// codes in memory, so equal codes from the second show that it read back the pair the first stored
// rather than making new ones.
TEST(WebAccess, CodesAreMadeOnceAndKept) {
    TControllerRig::ClearUserFiles();
    TWebAccess first;
    first.LoadOrCreateCodes();
    const TWebCodes codes = first.Codes();
    EXPECT_TRUE(TWebAccess::IsWellFormedCode(codes.View));
    EXPECT_TRUE(TWebAccess::IsWellFormedCode(codes.Control));
    EXPECT_NE(codes.View, codes.Control);

    TWebAccess again;
    again.LoadOrCreateCodes();
    EXPECT_EQ(again.Codes().View, codes.View);
    EXPECT_EQ(again.Codes().Control, codes.Control);

    // A stored code that is not one of ours (edited by hand, cut short) is made again; a
    // control code equal to the view code would give control with the view code.
    WriteRegistry(TWebAccess::ViewCodeSetting, QStringLiteral("1234"));
    WriteRegistry(TWebAccess::ControlCodeSetting, codes.Control);
    TWebAccess mended;
    mended.LoadOrCreateCodes();
    EXPECT_TRUE(TWebAccess::IsWellFormedCode(mended.Codes().View));
    EXPECT_EQ(mended.Codes().Control, codes.Control);
    // Next the stored view code is set equal to the control code. After loading, the two must
    // differ, whichever of them is made again.
    WriteRegistry(TWebAccess::ViewCodeSetting, codes.Control);
    TWebAccess same;
    same.LoadOrCreateCodes();
    EXPECT_NE(same.Codes().View, same.Codes().Control);
}

// A thousand new codes must each be well formed and all distinct. The set keeps a repeated code
// only once, so any repeat leaves its size below 1000.
TEST(WebAccess, CodesDoNotRepeat) {
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString code = TWebAccess::NewCode();
        ASSERT_TRUE(TWebAccess::IsWellFormedCode(code)) << code.toStdString();
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 1000);
}

// Address a fails MaxFailures times on the manual clock, which locks it. Address b, on the same
// object, still has its codes checked normally. Advancing by LockOutMs then frees a.
TEST(WebAccess, LockOutIsPerAddress) {
    TControllerRig::ClearUserFiles();
    TManualClock clock;
    TWebAccess access(clock);
    access.LoadOrCreateCodes();
    const QString a = QStringLiteral("192.0.2.1");
    const QString b = QStringLiteral("192.0.2.2");
    for (int i = 0; i < TWebAccess::MaxFailures; ++i) {
        // This is checked before each failed try, so the lock must not start until the count
        // reaches MaxFailures, not one try earlier.
        EXPECT_FALSE(access.LockedOut(a));
        EXPECT_EQ(access.Check(a, QStringLiteral("x")), walNone);
    }
    EXPECT_TRUE(access.LockedOut(a));
    EXPECT_FALSE(access.LockedOut(b));
    EXPECT_EQ(access.Check(b, access.Codes().View), walView);
    EXPECT_EQ(access.Check(b, access.Codes().Control), walControl);
    // Codes are exact: no prefix, no other letter case.
    EXPECT_EQ(access.Check(b, access.Codes().Control.left(11)), walNone);
    EXPECT_EQ(access.Check(b, access.Codes().Control.toLower()), walNone);
    EXPECT_EQ(access.Check(b, QString()), walNone);
    clock.Advance(TWebAccess::LockOutMs);
    EXPECT_FALSE(access.LockedOut(a));
}

// Per these cases, BearerCode matches the scheme word in any letter case and drops surrounding
// spaces. A missing separator, a missing code or another scheme each give an empty string.
TEST(WebCommands, BearerCode) {
    EXPECT_EQ(BearerCode("Bearer ABC"), "ABC");
    EXPECT_EQ(BearerCode("bearer   ABC  "), "ABC");
    EXPECT_EQ(BearerCode("Bearer"), "");
    EXPECT_EQ(BearerCode("Bearer "), "");
    EXPECT_EQ(BearerCode("BearerABC"), "");
    EXPECT_EQ(BearerCode("Basic ABC"), "");
    EXPECT_EQ(BearerCode(""), "");
}

// The port starts at 1, so the "0" case proves the parser wrote the port rather than leaving it.
TEST(WebCommandLine, ParseWebListen) {
    struct TCase {
        const char* Value;
        bool Ok;
        const char* Address;
        quint16 Port;
    };
    // A bare port takes the loopback address, and an IPv6 address must be bracketed. Host names,
    // empty parts, trailing letters, negatives and ports above 65535 are refused.
    const TCase cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0", true, "127.0.0.1", 0},
        {"0.0.0.0:8080", true, "0.0.0.0", 8080},
        {"192.168.1.20:80", true, "192.168.1.20", 80},
        {"[::1]:8080", true, "::1", 8080},
        {"::1:8080", false, "", 0},
        {"65536", false, "", 0},
        {"localhost:8080", false, "", 0},
        {"8080:", false, "", 0},
        {":8080", false, "", 0},
        {"80a", false, "", 0},
        {"-1", false, "", 0},
        {"", false, "", 0},
    };
    for (const TCase& c : cases) {
        QString address;
        quint16 port = 1;
        // Each expectation streams the value, so a failure names its case.
        EXPECT_EQ(ParseWebListen(QString::fromLatin1(c.Value), &address, &port), c.Ok) << c.Value;
        if (c.Ok) {
            EXPECT_EQ(address, QString::fromLatin1(c.Address)) << c.Value;
            EXPECT_EQ(port, c.Port) << c.Value;
        }
    }
    // A bad --web value shows up as a non-empty Error. A good one fills WebAddress and WebPort.
    EXPECT_FALSE(ParseCommandLine({"marnox", "--web", "nope"}).Error.isEmpty());
    const TCommandLine line = ParseCommandLine({"marnox", "--web", "0.0.0.0:9000"});
    EXPECT_TRUE(line.Error.isEmpty());
    EXPECT_EQ(line.WebAddress, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(line.WebPort, 9000);
}

} // namespace
