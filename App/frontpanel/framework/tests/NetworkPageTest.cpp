// The network settings page and its keypad, tapped off-screen, publishing
// over real ZeroMQ.
#include <gtest/gtest.h>
#include <jansson.h>

#include <QImage>
#include <cstring>

#include "FpTestBench.h"
#include "PageNetwork.h"
#include "ZmqQtPublisher.h"

namespace {

// A page on a publisher, with a peer listening for "IpMgmtFp".
class NetworkPageTest : public ::testing::Test {
protected:
    // Most tests run on this one build. Only the picture test calls Start again, once for each
    // screen size.
    void SetUp() override { Start(eFpBuildMenu); }
    // The build must be chosen before the page is constructed, since the page lays itself out for
    // the current build. A second call replaces the page and the publisher and takes a new port,
    // but Exits keeps what it already holds.
    void Start(FpBuild_e Build) {
        FpTest::UseBuild(Build);
        Page.reset(new cPageNetwork());
        Port = FpTest::FreeTcpPort();
        Pub.reset(new cZmqQtPublisher());
        Pub->InitSocket("127.0.0.1", QByteArray::number(Port).constData());
        Page->initIpPublisher(Pub.get());
        // The connection has no context object, so it lasts as long as the page that sends the
        // signal. Each exit is appended, which lets a test check both the target and that the page
        // left just once.
        QObject::connect(Page.get(), &cPageBase::sigExitToPage,
                         [this](PageIndex_e P) { Exits.push_back(P); });
        Page->show();
    }
    // A button of the page itself, not of its keypad.
    QAbstractButton* Button(const char* pText) {
        // findChildren also descends into the keypad, which is a child of the page and has a
        // "Cancel" too. Without the isAncestorOf test, a page lookup could return a keypad button.
        for (QAbstractButton* pButton : Page->findChildren<QAbstractButton*>())
            if (pButton->text() == pText && !Page->Keyboard()->isAncestorOf(pButton)) return pButton;
        // ASSERT macros need a function returning void, so this reports a nonfatal failure and
        // hands back null.
        ADD_FAILURE() << "no button " << pText;
        return nullptr;
    }
    void Tap(const char* pText) { FpTest::Tap(Button(pText)); }
    // A key of the keypad (its "Cancel" is not the page's).
    void Key(const char* pText) {
        QAbstractButton* pButton = FpTest::FindButton(Page->Keyboard(), pText);
        // A failed assertion returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_NE(pButton, nullptr) << pText;
        FpTest::Tap(pButton);
    }
    // Keys are separated by blanks, and each word is the caption of one key. "2 5 4" taps three
    // keys, while "255" taps the single key with that caption. An empty string taps nothing.
    void Type(const char* pKeys) {
        QString Keys = QString::fromLatin1(pKeys);
        for (const QString& K : Keys.split(' ', Qt::SkipEmptyParts)) Key(K.toLatin1().constData());
    }
    // The lookup uses the starting texts in ValueText, so a row can be found this way only until
    // its value changes.
    QAbstractButton* ValueButton(int iRow) {
        // The value buttons follow their name buttons; find by current text.
        return FpTest::FindButton(Page.get(), ValueText[iRow]);
    }
    // The next "IpMgmtFp" object sent on Save.
    json_t* SaveAndReceive() {
        // The subscription has to reach the publisher before Save is tapped, because a ZeroMQ
        // publisher drops messages that nobody has subscribed to yet.
        FpTest::PeerSubscriber Sub("tcp://127.0.0.1:" + QByteArray::number(Port), {"IpMgmtFp"});
        EXPECT_TRUE(Sub.SyncWith(Pub.get()));
        Tap("Save");
        QList<QByteArray> Frames;
        // A message is two frames, the topic and then the JSON text. Anything else, or no message
        // in time, gives null, which callers must check for.
        if (!Sub.Receive(&Frames) || Frames.size() != 2 || Frames[0] != "IpMgmtFp") return nullptr;
        // json_loads returns a new reference that the caller releases with json_decref. Text that
        // does not parse also gives null.
        return json_loads(Frames[1].constData(), 0, nullptr);
    }
    std::string Member(json_t* pRoot, const char* pKey) {
        json_t* p = json_object_get(pRoot, pKey);
        return json_is_string(p) ? json_string_value(p) : "<none>";
    }

    std::unique_ptr<cPageNetwork> Page;
    std::unique_ptr<cZmqQtPublisher> Pub;
    int Port = 0;
    std::vector<PageIndex_e> Exits;
    // In row order: address, mask, gateway, DNS. These are the values a new page shows, and they
    // must match the page's own defaults.
    const char* ValueText[4] = {"172.27.2.10", "255.255.0.0", "172.27.0.1", "172.27.123.124"};
};

TEST_F(NetworkPageTest, StartsInDhcpAndSavesDhcpOnly) {
    EXPECT_TRUE(Button("Use DHCP")->isChecked());
    for (const char* pName : {"Address", "Mask", "Gateway", "DNS"}) EXPECT_FALSE(Button(pName)->isEnabled());
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(ValueButton(i), nullptr);
        EXPECT_FALSE(ValueButton(i)->isEnabled());
    }
    json_t* pRoot = SaveAndReceive();
    ASSERT_NE(pRoot, nullptr);
    // With DHCP on, "dhcp" is the sole member; the greyed-out static values are not sent.
    EXPECT_EQ(json_object_size(pRoot), 1u);
    EXPECT_EQ(Member(pRoot, "dhcp"), "Y");
    json_decref(pRoot);
    EXPECT_EQ(Exits, std::vector<PageIndex_e>{static_cast<PageIndex_e>(3)});
}

TEST_F(NetworkPageTest, TypedStaticSettingsArePublished) {
    Tap("Use DHCP");
    EXPECT_FALSE(Button("Use DHCP")->isChecked());
    EXPECT_TRUE(Button("Address")->isEnabled());
    Tap("Address");
    cNumericKeyboard* pKeys = Page->Keyboard();
    ASSERT_TRUE(pKeys->isVisible());
    EXPECT_EQ(pKeys->Title(), "Address");
    EXPECT_EQ(pKeys->Value(), "172.27.2.10");
    // The keypad opens with the row's present value and keys append to it, so a new value needs
    // Clear first.
    Key("Clear");
    Type("1 9 2 . 1 6 8 . 1 0 0 . 255");
    EXPECT_EQ(pKeys->Value(), "192.168.100.255");
    Key("1");  // 15 characters: nothing more fits
    EXPECT_EQ(pKeys->Value(), "192.168.100.255");
    ASSERT_TRUE(pKeys->IsEnterEnabled());
    Key("Enter");
    EXPECT_FALSE(pKeys->isVisible());
    // Enter hands the value back to the page, which shows it on the row's value button.
    EXPECT_NE(FpTest::FindButton(Page.get(), "192.168.100.255"), nullptr);

    FpTest::Tap(ValueButton(2));  // the gateway's value button opens it too
    EXPECT_EQ(pKeys->Title(), "Gateway");
    Key("Backspace");
    Type("2 5 4");
    Key("Enter");
    json_t* pRoot = SaveAndReceive();
    ASSERT_NE(pRoot, nullptr);
    // With DHCP off the whole set is sent, including the mask and DNS that were never touched. The
    // key "Dns" differs in case from its neighbours, and the receiver's spelling has to match it.
    EXPECT_EQ(Member(pRoot, "dhcp"), "N");
    EXPECT_EQ(Member(pRoot, "ip_address"), "192.168.100.255");
    EXPECT_EQ(Member(pRoot, "net_mask"), "255.255.0.0");
    EXPECT_EQ(Member(pRoot, "gateway"), "172.27.0.254");
    EXPECT_EQ(Member(pRoot, "Dns"), "172.27.123.124");
    json_decref(pRoot);
}

TEST_F(NetworkPageTest, KeypadTakesOnlyAValidValue) {
    Tap("Use DHCP");
    cNumericKeyboard* pKeys = Page->Keyboard();
    struct Case {
        const char* pField;
        const char* pKeys;
        const char* pValue;
        bool bEnter;
    } Cases[] = {
        {"Address", "1 9 2 . 1 6 8 . 1 0 0 . 1 255", "192.168.100.1", true},  // "255" does not fit
        {"Address", "1 9 2 . 1 6 8 . 1 0 0 . 1 0", "192.168.100.10", true},
        {"Address", "1 9 2 . 1 6 8 . 1 0 0 .", "192.168.100.", false},
        {"Address", "255 . 255 . 255 . 255 .", "255.255.255.255", true},
        {"Address", "3 0 0 . 1 . 1 . 1", "300.1.1.1", false},
        {"Address", "1 . . 2 . 3", "1..2.3", false},
        {"Mask", "255 . 255 . 255 . 0", "255.255.255.0", true},
        {"Mask", "255 . 0 . 255 . 0", "255.0.255.0", false},
        {"DNS", "", "", false},
    };
    for (const Case& C : Cases) {
        Tap(C.pField);
        // An accepted case leaves its value on the page, so the next case for that field would
        // otherwise start from it.
        Key("Clear");
        Type(C.pKeys);
        EXPECT_EQ(pKeys->Value().toStdString(), C.pValue) << C.pKeys;
        EXPECT_EQ(pKeys->IsEnterEnabled(), C.bEnter) << C.pKeys;
        pKeys->sltEnter();  // even called directly, a refused value stays
        EXPECT_EQ(pKeys->isVisible(), !C.bEnter) << C.pKeys;
        // A refused value leaves the keypad open; it is closed here so that the next case starts
        // from the page.
        if (pKeys->isVisible()) Key("Cancel");
    }
}

// The two Cancel buttons work at different levels. The keypad's drops the value being typed and
// stays on the page; the page's also drops values already accepted with Enter, restores DHCP and
// leaves.
TEST_F(NetworkPageTest, CancelDiscardsEdits) {
    Tap("Use DHCP");
    Tap("Mask");
    Key("Clear");
    Type("255 . 255 . 255 . 0");
    Key("Cancel");
    EXPECT_FALSE(Page->Keyboard()->isVisible());
    EXPECT_NE(FpTest::FindButton(Page.get(), "255.255.0.0"), nullptr);
    EXPECT_TRUE(Exits.empty());

    Tap("Mask");
    Key("Clear");
    Type("255 . 255 . 255 . 0");
    Key("Enter");
    EXPECT_NE(FpTest::FindButton(Page.get(), "255.255.255.0"), nullptr);
    Tap("Cancel");  // the page's
    EXPECT_NE(FpTest::FindButton(Page.get(), "255.255.0.0"), nullptr);
    EXPECT_TRUE(Button("Use DHCP")->isChecked());
    EXPECT_EQ(Exits, std::vector<PageIndex_e>{static_cast<PageIndex_e>(3)});
}

TEST_F(NetworkPageTest, SettingsFromTheManagerCloseTheKeypad) {
    Tap("Use DHCP");
    Tap("Address");
    Type("9");
    IpSet_st Set;
    std::memset(&Set, 'x', sizeof(Set));  // fields without terminators
    std::strcpy(Set.IpAddress, "10.9.8.7");
    std::strcpy(Set.Netmask, "255.255.255.0");
    std::strcpy(Set.Gateway, "10.9.8.1");
    // The memset also filled this bool with 'x' bytes, so it needs a real value before it is read.
    Set.IsDhcp = false;
    Page->sltNewConfigReceived(&Set);
    // A null set changes nothing: the checks below still find the settings from the call before.
    Page->sltNewConfigReceived(nullptr);
    EXPECT_FALSE(Page->Keyboard()->isVisible());
    // Zero means that no row is being edited, which is why a value arriving later has no row to go
    // to.
    EXPECT_EQ(Page->EditedField(), 0);
    EXPECT_FALSE(Button("Use DHCP")->isChecked());
    EXPECT_NE(FpTest::FindButton(Page.get(), "10.9.8.7"), nullptr);
    EXPECT_NE(FpTest::FindButton(Page.get(), "xxxxxxxxxxxxxxx"), nullptr);  // DNS cut at 15
    // The keypad's value went nowhere.
    Page->sltReceiveValue("1.1.1.1");
    EXPECT_EQ(FpTest::FindButton(Page.get(), "1.1.1.1"), nullptr);
    // A DNS text that is no address is not sent.
    testing::internal::CaptureStdout();
    Tap("Save");
    std::fflush(stdout);
    // The refusal shows in two ways: an error line on standard output, and a page that stays open
    // because no exit is signalled.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("BRX_ERROR : "), std::string::npos);
    EXPECT_TRUE(Exits.empty());
}

TEST_F(NetworkPageTest, KeypadSetupAndReset) {
    cNumericKeyboard* pKeys = Page->Keyboard();
    KeyboardData_s Data;
    Data.Title = "Port";
    Data.Value = "12";
    Data.MaxLength = 4;
    pKeys->Setup(Data);
    EXPECT_EQ(pKeys->MaxLength(), 4);
    EXPECT_TRUE(pKeys->IsEnterEnabled());  // no validator: always
    // The value starts as "12", so "3" and "4" fill the four places and "5" is dropped.
    Type("3 4 5");
    EXPECT_EQ(pKeys->Value(), "1234");
    // Limits outside the usable range become 15 from either side: 32 is too long for the keypad,
    // and -3 does not turn into zero.
    Data.MaxLength = 32;
    pKeys->Setup(Data);
    EXPECT_EQ(pKeys->MaxLength(), 15);
    Data.MaxLength = -3;
    pKeys->Setup(Data);
    EXPECT_EQ(pKeys->MaxLength(), 15);
    pKeys->ResetValues();
    EXPECT_EQ(pKeys->Title(), "Name");
    EXPECT_EQ(pKeys->Value(), "");
}

// Pictures for a reviewer, at both screen sizes, checked by a few probes.
TEST_F(NetworkPageTest, PicturesOfPageAndKeypad) {
    struct Case {
        FpBuild_e Build;
        const char* pName;
        QSize Size;
    } Cases[] = {{eFpBuildMenu, "320x240", {320, 240}}, {eFpBuildMenuB, "480x272", {480, 272}}};
    for (const Case& C : Cases) {
        Start(C.Build);
        Page->resize(C.Size);
        // The address row can be tapped only with DHCP off, and the keypad picture below needs
        // that tap.
        Tap("Use DHCP");
        QString PagePath = FpTest::Screenshot(Page.get(), QString("network-page-%1").arg(C.pName));
        ASSERT_FALSE(PagePath.isEmpty());
        QImage Shot(PagePath);
        ASSERT_EQ(Shot.size(), C.Size);
        EXPECT_EQ(QColor(Shot.pixel(2, C.Size.height() / 2)), QColor(Qt::black));
        QRect Save = Button("Save")->geometry();
        // The probe sits 4 pixels below the button's top edge, where the centred caption does not
        // reach.
        EXPECT_EQ(QColor(Shot.pixel(Save.center().x(), Save.top() + 4)), QColor(0, 187, 0));

        Tap("Address");
        QString KeysPath = FpTest::Screenshot(Page.get(), QString("network-keypad-%1").arg(C.pName));
        ASSERT_FALSE(KeysPath.isEmpty());
        QImage Keys(KeysPath);
        ASSERT_EQ(Keys.size(), C.Size);
        QAbstractButton* pEnter = FpTest::FindButton(Page->Keyboard(), "Enter");
        ASSERT_NE(pEnter, nullptr);
        // The key lies inside the keypad, so its own coordinates must be mapped to the page that
        // was photographed.
        QPoint EnterTop = pEnter->mapTo(Page.get(), QPoint(pEnter->width() / 2, 4));
        EXPECT_EQ(QColor(Keys.pixel(EnterTop)), QColor(0, 187, 0));
        QAbstractButton* pSeven = FpTest::FindButton(Page->Keyboard(), "7");
        ASSERT_NE(pSeven, nullptr);
        QPoint SevenTop = pSeven->mapTo(Page.get(), QPoint(pSeven->width() / 2, 4));
        EXPECT_EQ(QColor(Keys.pixel(SevenTop)), QColor(160, 176, 254));
        Key("Cancel");
    }
}

}  // namespace
