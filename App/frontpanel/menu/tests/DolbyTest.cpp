// The Dolby page: what each decoder status offers, what is sent at once and
// on a press, and that a repeated status keeps the operator's choice.

#include <QSignalSpy>
#include <cstring>

#include "ButtonStyled.h"
#include "PageBench.h"
#include "PageDolbyExit.h"

namespace {
// The record starts zeroed and strncpy stops one byte short of each field, so the texts are always
// terminated, even when cut.
DecoderStatus_t Status(const char* pState, const char* pType, int Programs, bool Assoc) {
    DecoderStatus_t S{};
    strncpy(S.DecoderState, pState, sizeof S.DecoderState - 1);
    strncpy(S.BitstreamType, pType, sizeof S.BitstreamType - 1);
    S.NumEPrograms = uint8_t(Programs);
    S.AssocAudioPresent = Assoc;
    return S;
}

struct DolbyProgramPage : PortFixture {
    std::unique_ptr<cDolbyExit> pPage;
    void SetUp() override {
        PortFixture::SetUp();
        pPage = std::make_unique<cDolbyExit>();
        pPage->InitPubDolbyDec(pPub.get());
        pPage->InitPubMeters(pPub.get());
        pPage->show();
    }
    // S is a copy that lives only for this call, so the page cannot lean on the caller's record
    // staying unchanged.
    void Send(DecoderStatus_t S) { pPage->sltSetDecoderData(&S); }
    // isVisibleTo asks whether a button would show when the page does, so the count reflects the
    // page's own choice and not the state of the window.
    int Shown() {
        int n = 0;
        for (int i = 0; i < pPage->NumButtons(); ++i) n += pPage->SelectButton(i)->isVisibleTo(pPage.get());
        return n;
    }
};
}  // namespace

// Eight programmes at six buttons a page give "1 of 2", with "Program - 6" as the last button
// shown. Buttons count from 0 and programmes from 1, so tapping button 2 sends 3.
TEST_F(DolbyProgramPage, ADolbyEStreamListsItsProgrammesAndSendsTheFirst) {
    Send(Status("Decoding", "E", 8, false));
    EXPECT_EQ((QList<QByteArray>{"DolbyFpControl", R"({"DeProgramSelect": 1})"}), Next());
    EXPECT_EQ("Dolby E", pPage->Title());
    EXPECT_EQ("1 of 2", pPage->PageButton(2)->text());
    EXPECT_EQ(6, Shown());
    EXPECT_EQ("Program - 6", pPage->SelectButton(5)->text());
    EXPECT_FALSE(pPage->Notice()->isVisibleTo(pPage.get()));
    FpTest::Tap(pPage->SelectButton(2));
    EXPECT_EQ((QList<QByteArray>{"DolbyFpControl", R"({"DeProgramSelect": 3})"}), Next());
    EXPECT_TRUE(pPage->SelectButton(2)->isChecked());
    EXPECT_FALSE(pPage->SelectButton(0)->isChecked());
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("dolby-program-%1").arg(SizeSuffix())).isEmpty());
    // The same offer again keeps the choice and sends nothing.
    Send(Status("Decoding", "E", 8, false));
    EXPECT_TRUE(pPage->SelectButton(2)->isChecked());
    ExpectNothingPublished();
    // A different offer is a new list.
    Send(Status("Decoding", "E", 4, false));
    EXPECT_EQ((QList<QByteArray>{"DolbyFpControl", R"({"DeProgramSelect": 1})"}), Next());
    EXPECT_EQ(4, Shown());
}

// Associated audio turns the single programme of this stream into a choice of three modes, and the
// first, "Mixed", is sent without a press.
TEST_F(DolbyProgramPage, ADolbyDigitalPlusStreamWithAssociatedAudioOffersTheMixModes) {
    Send(Status("Decoding", "DPlus", 1, true));
    EXPECT_EQ((QList<QByteArray>{"DolbyFpControl", R"({"Dd+MixMode": "Mixed"})"}), Next());
    EXPECT_EQ("Dd+MixMode", pPage->Title());
    EXPECT_EQ(3, Shown());
    FpTest::Tap(pPage->SelectButton(2));
    EXPECT_EQ((QList<QByteArray>{"DolbyFpControl", R"({"Dd+MixMode": "AudioDescription"})"}), Next());
}

// Each case differs from a valid offer in its own way: one programme only, type "D", type "E" with
// associated audio, or a decoder that is not decoding.
TEST_F(DolbyProgramPage, StatusesWithoutAChoiceShowTheNoticeAndClearAShownList) {
    const DecoderStatus_t Cases[] = {
        Status("Decoding", "E", 1, false),
        Status("Decoding", "D", 0, true),
        Status("Decoding", "E", 3, true),
        Status("Idle", "E", 8, false),
    };
    for (const DecoderStatus_t& C : Cases) {
        // An offer of two programmes comes first so that there is a list to clear. Its message is
        // read off at once, which lets the final check prove that none of the cases published
        // anything.
        Send(Status("Decoding", "E", 2, false));
        ASSERT_EQ(QByteArray("DolbyFpControl"), Next().value(0));
        Send(C);
        EXPECT_EQ(0, Shown()) << C.BitstreamType;
        EXPECT_EQ("There are no programs.", pPage->Notice()->text());
        EXPECT_TRUE(pPage->Notice()->isVisibleTo(pPage.get()));
        EXPECT_EQ("Dolby Program", pPage->Title());
    }
    ExpectNothingPublished();
}

// The status received while hidden is not shown afterwards either: on return the page shows its
// waiting notice.
TEST_F(DolbyProgramPage, WhileHiddenStatusesPublishNothingAndExitAsksForTheLastSourceFirst) {
    pPage->hide();
    Send(Status("Decoding", "E", 8, false));
    ExpectNothingPublished();
    pPage->show();
    EXPECT_EQ("Please wait...", pPage->Notice()->text());
    // Both signals write into one list because their relative order matters; separate spies would
    // only count them. The tap also publishes page id 1.
    std::vector<std::string> Events;
    QObject::connect(pPage.get(), &cDolbyExit::sigSetLastSource, [&] { Events.push_back("last"); });
    QObject::connect(pPage.get(), &cPageBase::sigExitToMainMenu, [&] { Events.push_back("main"); });
    TapText(pPage.get(), "Exit Dolby");
    EXPECT_EQ((std::vector<std::string>{"last", "main"}), Events);
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 1})"}), Next());
}
