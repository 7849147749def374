// The preset and source pages: paging, checks, what a press publishes, web
// recalls, and lists that are empty, missing or shorter than the selection.

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <algorithm>
#include <cstring>
#include <string>

#include "ButtonStyled.h"
#include "PageBench.h"
#include "PagePresetSelect.h"
#include "PageSourceSelect.h"

namespace {
// N{} zeroes the whole struct and strncpy stops one byte short of the field, so Name keeps its
// terminator. A name longer than the field is cut without notice; the name field holds 24 bytes,
// so 23 characters fit.
NamedList_t Named(const std::string& Name, int64_t Id = 0) {
    NamedList_t N{};
    strncpy(N.Name, Name.c_str(), sizeof N.Name - 1);
    N.Id = Id;
    return N;
}

// Root -> "Studio" -> "News" -> Count presets "P00".."Pnn" with ids 100+i.
NamedList_t Presets(int Count) {
    NamedList_t Program = Named("News");
    for (int i = 0; i < Count; ++i) {
        char Name[16];
        snprintf(Name, sizeof Name, "P%02d", i);
        // The id is offset from the index so that a test can tell which of the two was sent: index
        // 7 carries id 107.
        Program.Children.push_back(Named(Name, 100 + i));
    }
    NamedList_t Group = Named("Studio");
    // The tree is built from the inside out because push_back stores a copy. Programmes added to
    // Program after this point would be missing from Group.
    Group.Children.push_back(Program);
    NamedList_t Root = Named("Root");
    Root.Children.push_back(Group);
    return Root;
}

// Returns button positions on the page now shown, not indexes into the list: with 8 buttons to a
// page, entry 10 comes back as 2. A button that is checked but hidden is left out, so a selection
// on another page gives an empty result.
std::vector<int> CheckedButtons(const cListSelectPage& Page) {
    std::vector<int> Checked;
    for (int i = 0; i < Page.NumButtons(); ++i) {
        if (Page.SelectButton(i)->isVisibleTo(&Page) && Page.SelectButton(i)->isChecked())
            Checked.push_back(i);
    }
    return Checked;
}

// isVisibleTo asks whether the button would be seen if Page itself were shown, so the count does
// not depend on the state of the window around it.
int ShownButtons(const cListSelectPage& Page) {
    int Shown = 0;
    for (int i = 0; i < Page.NumButtons(); ++i) Shown += Page.SelectButton(i)->isVisibleTo(&Page) ? 1 : 0;
    return Shown;
}

QString PageLabel(const cListSelectPage& Page) { return Page.PageButton(2)->text(); }

// Builds the record a web recall delivers. The whole field size goes to strncpy, so a text must be
// shorter than its field to stay terminated; the zeroed struct and the padding of strncpy fill the
// rest.
PresetRecall_s Recalled(const char* pProgram, const char* pPreset) {
    PresetRecall_s R{};
    strncpy(R.Program, pProgram, sizeof R.Program);
    strncpy(R.Preset, pPreset, sizeof R.Preset);
    return R;
}

// Tree belongs to the fixture because the page receives its address. A tree local to a helper
// would be gone before the later taps and recalls of a test.
struct PresetPage : PortFixture {
    std::unique_ptr<cPresetSelect> pPage;
    NamedList_t Tree;
    void SetUp() override {
        // The base set-up comes first, since the page is connected to the base fixture's pPub
        // below.
        PortFixture::SetUp();
        pPage = std::make_unique<cPresetSelect>();
        pPage->InitPublisher(pPub.get());
        pPage->show();
    }
    // The number of buttons differs between builds. Tests derive their list lengths from it, so
    // the same page arithmetic holds for each of them.
    int Per() const { return pPage->NumButtons(); }
};
}  // namespace

TEST_F(PresetPage, EmptyCollectionsShowTheNoticeAndALaterListShowsTheFirstPresetWithoutPublishing) {
    NamedList_t Placeholder = Named("Root");
    Placeholder.Children.push_back(Named("<empty>"));
    NamedList_t NoGroups = Named("Root");
    // Three ways to have no presets: a lone group named "<empty>", a root without groups, and no
    // list at all. They go to the same page one after another and must end in the same state: the
    // notice visible, the list and its paging row hidden.
    const NamedList_t* Empties[] = {&Placeholder, &NoGroups, nullptr};
    for (const NamedList_t* pEmpty : Empties) {
        pPage->sltCollectionArrived(pEmpty);
        EXPECT_TRUE(pPage->Notice()->isVisibleTo(pPage.get()));
        EXPECT_FALSE(pPage->ListArea()->isVisibleTo(pPage.get()));
        EXPECT_FALSE(pPage->PageRow()->isVisibleTo(pPage.get()));
        EXPECT_EQ(0, ShownButtons(*pPage));
    }
    EXPECT_FALSE(
        FpTest::Screenshot(pPage.get(), QString("preset-select-empty-%1").arg(SizeSuffix())).isEmpty());
    Tree = Presets(3);
    // The page has to recover from the empty state. The first preset is checked as a starting
    // selection, but the arrival of a list must not act like a press, hence the check that nothing
    // was published.
    pPage->sltCollectionArrived(&Tree);
    EXPECT_FALSE(pPage->Notice()->isVisibleTo(pPage.get()));
    EXPECT_EQ(3, ShownButtons(*pPage));
    EXPECT_EQ(std::vector<int>{0}, CheckedButtons(*pPage));
    EXPECT_EQ(SM_PRESET, pPage->Mode());
    ExpectNothingPublished();
}

TEST_F(PresetPage, PagesStepAndClampAndTheLastPageShowsTheRest) {
    // Three pages of each build's button count, one entry on the last.
    const int Count = 2 * Per() + 1;
    Tree = Presets(Count);
    pPage->sltCollectionArrived(&Tree);
    // The rows run in order, and each starts on the page the row before it left. A null pTap
    // checks the state without touching it. With 8 buttons, for example, 17 presets give pages of
    // 8, 8 and 1 entries.
    struct {
        const char* pTap;
        const char* pLabel;
        int Shown;
    } const Steps[] = {
        {nullptr, "1 of 3", Per()}, {"->>", "3 of 3", 1},    {"<<-", "1 of 3", Per()},
        {nullptr, "1 of 3", Per()}, {"->", "2 of 3", Per()}, {"<-", "1 of 3", Per()},
    };
    for (const auto& S : Steps) {
        if (S.pTap != nullptr) TapText(pPage.get(), S.pTap);
        EXPECT_EQ(QString(S.pLabel), PageLabel(*pPage)) << (S.pTap ? S.pTap : "start");
        EXPECT_EQ(S.Shown, ShownButtons(*pPage));
    }
    // The label button steps five pages: limited to the last.
    FpTest::Tap(pPage->PageButton(2));
    // The walk above ended on page 1, so a step of five would reach page 6, which is limited to
    // page 3. There the checked forward buttons are disabled, while button 0 still leads back.
    EXPECT_EQ("3 of 3", PageLabel(*pPage));
    EXPECT_FALSE(pPage->PageButton(2)->isEnabled());
    EXPECT_FALSE(pPage->PageButton(4)->isEnabled());
    EXPECT_TRUE(pPage->PageButton(0)->isEnabled());
    // Paging changes no selection: the first preset stays chosen, off this page.
    EXPECT_TRUE(CheckedButtons(*pPage).empty());
    ExpectNothingPublished();
}

// Takes a preset from the second page, so that its position on the page and its index in the list
// differ and a mix-up of the two shows in the message or the checked button.
TEST_F(PresetPage, APressOnThePageRecallsThatPresetAtOnce) {
    Tree = Presets(2 * Per() + 1);
    pPage->sltCollectionArrived(&Tree);
    // This spy hides the helper function of the same name for the rest of the test.
    QSignalSpy Recalled(pPage.get(), &cPresetSelect::sigPresetRecalled);
    TapText(pPage.get(), "->");
    // With 8 buttons to a page this is index 10: the name is "P10", the id 110, and the button
    // pressed is the third on page two, position 2.
    const int Index = Per() + 2;
    char Name[16];
    snprintf(Name, sizeof Name, "P%02d", Index);
    TapText(pPage.get(), Name);
    // A message is a topic followed by its JSON text. The first piece is made a QByteArray so that
    // + joins texts; two bare literals could not be added.
    EXPECT_EQ((QList<QByteArray>{"PresetRecall", QByteArray(R"({"Preset": ")") + Name + R"(", "Id": )" +
                                                     QByteArray::number(100 + Index) + "}"}),
              Next());
    EXPECT_EQ(std::vector<int>{2}, CheckedButtons(*pPage));
    EXPECT_EQ(SM_PRESET, pPage->Mode());
    EXPECT_EQ(Index, pPage->SelectedIndex(SM_PRESET));
    ASSERT_EQ(1, Recalled.count());
    // True marks a selection made by a press on the page. A web recall emits the same signal with
    // false.
    EXPECT_TRUE(Recalled.at(0).at(0).toBool());
    EXPECT_EQ(QString("Studio News ") + Name, pPage->PathText());
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("preset-select-%1").arg(SizeSuffix())).isEmpty());
    // The relay's repeat sends the same preset again.
    pPage->sltRecallPreset();
    // value(0) yields an empty array when no message came, so the test fails with a readable
    // difference instead of stopping on a bad index.
    EXPECT_EQ(QByteArray("PresetRecall"), Next().value(0));
}

namespace {
// Per column of a button's contents (inside border and padding), how many
// rows from the first to the last dark pixel of its text; 0 without ink.
std::vector<int> InkHeights(QWidget* pButton) {
    // grab() paints the button into a picture, so the result covers what the style really draws,
    // clipping included.
    const QImage Image = pButton->grab().toImage();
    const int Inset = 5;
    std::vector<int> Heights;
    for (int x = Inset; x < Image.width() - Inset; ++x) {
        int Top = -1, Bottom = -1;
        for (int y = Inset; y < Image.height() - Inset; ++y) {
            const QRgb P = Image.pixel(x, y);
            // The three channels are added up, at most 765. A pixel of (40, 40, 40) gives 120 and
            // counts as ink, one of (60, 60, 60) gives 180 and does not.
            if (qRed(P) + qGreen(P) + qBlue(P) < 150) {
                if (Top < 0) Top = y;
                Bottom = y;
            }
        }
        // Both end rows count, so ink in row 12 alone gives 1. Gaps between strokes are included:
        // the two bars of a '=' measure as one span.
        Heights.push_back(Top < 0 ? 0 : Bottom - Top + 1);
    }
    return Heights;
}
}  // namespace

TEST_F(PresetPage, ANameWiderThanItsButtonShowsItsBeginningAndAShortOneStaysCentred) {
    // A tall first letter, then low marks only: the tall ink is seen only
    // where the name's beginning is.
    const std::string Long = "H" + std::string(22, '=');
    NamedList_t Program = Named("News");
    // The short name takes button 0 and the long one button 1. The long name has 23 characters,
    // the most that Named can store uncut.
    Program.Children = {Named("Ab", 1), Named(Long, 2)};
    NamedList_t Group = Named("Studio");
    Group.Children.push_back(Program);
    Tree = Named("Root");
    Tree.Children.push_back(Group);
    pPage->sltCollectionArrived(&Tree);
    cButtonStyled* pLong = pPage->SelectButton(1);
    ASSERT_EQ(QString::fromStdString(Long), pLong->text());
    // The rest proves nothing unless the name is really too wide for its button, so this condition
    // has to hold first.
    ASSERT_GT(pLong->fontMetrics().horizontalAdvance(pLong->text()), pLong->width());
    EXPECT_FALSE(
        FpTest::Screenshot(pPage.get(), QString("preset-select-long-name-%1").arg(SizeSuffix())).isEmpty());

    const std::vector<int> Heights = InkHeights(pLong);
    // The tall "H" must lie in the first quarter of the columns and the low marks in the rest. A
    // centred text would lose both ends to clipping, and no column would then reach 10 rows.
    const int Quarter = int(Heights.size()) / 4;
    EXPECT_GE(*std::max_element(Heights.begin(), Heights.begin() + Quarter), 10);
    EXPECT_LT(*std::max_element(Heights.begin() + Quarter, Heights.end()), 10);

    // A name that fits keeps the middle of its button.
    const std::vector<int> Short = InkHeights(pPage->SelectButton(0));
    const auto First = std::find_if(Short.begin(), Short.end(), [](int h) { return h > 0; });
    const auto Last = std::find_if(Short.rbegin(), Short.rend(), [](int h) { return h > 0; });
    ASSERT_NE(Short.end(), First);
    // Last is a reverse iterator, so its distance to rend() less one is the forward index. In 100
    // columns with ink from 40 to 59, Left is 40, Right is 60 - 1 = 59, and the right margin is
    // 100 - 1 - 59 = 40, equal to the left.
    const int Left = int(First - Short.begin()), Right = int(Short.rend() - Last) - 1;
    EXPECT_NEAR(int(Short.size()) - 1 - Right, Left, 3);
}

TEST_F(PresetPage, NamesFillingTheirWholeFieldAreReadBoundedAndSentWithTwentyOneCharacters) {
    Tree = Presets(1);
    // The path runs group, programme, preset. The reference points into Tree, so it has to be
    // taken after Tree is assigned.
    NamedList_t& Preset = Tree.Children[0].Children[0].Children[0];
    memset(Preset.Name, 'N', sizeof Preset.Name);                  // no terminator at all
    memcpy(Tree.Children[0].Name, "ABCDEFGHIJKLMNOPQRSTUVW", 24);  // 23 characters
    pPage->sltCollectionArrived(&Tree);
    // The button shows the full 24 characters of the field, and reading must stop at the field's
    // end because no zero follows. The message below carries the first 21 of them.
    EXPECT_EQ(QString(24, 'N'), pPage->SelectButton(0)->text());
    FpTest::Tap(pPage->SelectButton(0));
    EXPECT_EQ(
        (QList<QByteArray>{"PresetRecall", R"({"Preset": ")" + QByteArray(21, 'N') + R"(", "Id": 100})"}),
        Next());
}

TEST_F(PresetPage, WebRecallsCheckAKnownPresetAndReportAnUnknownOne) {
    // This recall arrives before any list. Output capture begins ahead of it and ends after the
    // unknown recall, so both messages are found in the same text.
    const PresetRecall_s Early = Recalled("News", "P01");
    ::testing::internal::CaptureStdout();
    pPage->sltPresetRecalled(&Early);
    Tree = Presets(4);
    pPage->sltCollectionArrived(&Tree);
    // Created after the early recall, so the count covers just the known and the unknown one.
    QSignalSpy Spy(pPage.get(), &cPresetSelect::sigPresetRecalled);
    const PresetRecall_s Known = Recalled("News", "P03");
    pPage->sltPresetRecalled(&Known);
    EXPECT_EQ(std::vector<int>{3}, CheckedButtons(*pPage));
    ASSERT_EQ(1, Spy.count());
    EXPECT_FALSE(Spy.at(0).at(0).toBool());
    // Differs from "P03" in case alone, so the lookup has to be case-sensitive. A failed lookup
    // leaves the earlier selection checked and emits no signal.
    const PresetRecall_s Unknown = Recalled("News", "p03");
    pPage->sltPresetRecalled(&Unknown);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<int>{3}, CheckedButtons(*pPage));
    EXPECT_EQ(1, Spy.count());
    EXPECT_NE(
        std::string::npos,
        Out.find("BRX_ERROR :  cPresetSelect::sltPresetRecalled - The pCollection data has not been set."));
    EXPECT_NE(std::string::npos, Out.find("p03 could not be found in the list of presets.\n"));
    ExpectNothingPublished();
}

TEST_F(PresetPage, AGroupWithoutProgrammesIsReportedAndNothingIsSent) {
    Tree = Named("Root");
    // The group has no children, so there is neither a programme nor a preset to point at. The
    // mode switch and the repeat below must cope with that by reporting, without sending a
    // message.
    Tree.Children.push_back(Named("Lonely"));
    ::testing::internal::CaptureStdout();
    pPage->sltCollectionArrived(&Tree);
    pPage->sltSwitchMode(SM_PROGRAM);
    pPage->sltRecallPreset();
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        std::string::npos,
        Out.find("PagePresetSelect - UpdateListPointers() - The pnlGroup->pSubList data has not been set."));
    EXPECT_NE(std::string::npos, Out.find("The Preset Data has not been set. Presets are Empty"));
    EXPECT_EQ(0, ShownButtons(*pPage));
    ExpectNothingPublished();
}

// ---- source page ---------------------------------------------------------

namespace {
// Unlike the preset page, this one needs no list from a test: it brings its own tree of inputs and
// channel groups.
struct SourcePage : PortFixture {
    std::unique_ptr<cSourceSelect> pPage;
    void SetUp() override {
        PortFixture::SetUp();
        pPage = std::make_unique<cSourceSelect>();
        pPage->InitPublisher(pPub.get());
        pPage->show();
    }
    void TapEntry(const char* pText) {
        // An entry may sit on another page of the list.
        if (pPage->PageButton(1)->isEnabled()) FpTest::Tap(pPage->PageButton(1));
        // Stops as soon as the entry is visible. The limit of four tries ends the loop for a text
        // that is on none of the pages.
        for (int Tries = 0; Tries < 4 && VisibleButton(pPage.get(), pText) == nullptr; ++Tries)
            FpTest::Tap(pPage->PageButton(4));
        TapText(pPage.get(), pText);
    }
};
}  // namespace

TEST(SourceTables, TheTreeHoldsElevenInputsAndTheirChannelGroups) {
    // This test has no fixture, and Qt allows no widget before the application object exists.
    FpTest::EnsureApplication();
    cSourceSelect Page;
    const SourceList_t& Root = Page.Tree();
    ASSERT_EQ(1u, Root.Children.size());
    const std::vector<SourceList_t>& Inputs = Root.Children[0].Children;
    ASSERT_EQ(11u, Inputs.size());
    // Channel groups per input, in list order. An input with 0 is a choice in itself; the others
    // open a second list.
    const size_t Groups[11] = {0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 16};
    for (size_t r = 0; r < 11; ++r) {
        // Group ids count from 1 while the index counts from 0, so the last input, index 10, has
        // id 11.
        EXPECT_EQ(int(r) + 1, Inputs[r].GroupId);
        EXPECT_EQ(Groups[r], Inputs[r].Children.size()) << Inputs[r].Name;
    }
    // A group covers 16 channels: index 15 starts at 15 * 16 + 1 = 241 and ends at 256.
    EXPECT_STREQ("AoIP CH 241-256", Inputs[10].Children[15].Name);
}

TEST_F(SourcePage, EachChoicePublishesItsSourceSelect) {
    // One tap selects an input without groups; an input with groups takes a second tap on a
    // channel range. ChannelGroup counts from 1: "CH 33-48" gives (33 - 1) / 16 + 1 = 3.
    struct {
        std::vector<const char*> Taps;
        QByteArray Text;
    } const Cases[] = {
        {{"AES"}, R"({"SourceType": "Aes"})"},
        {{"SDI SFP-2"}, R"({"SourceType": "Sfp-2.Sdi.Sdi-1"})"},
        {{"MADI Coax", "MADI CH 33-48"},
         R"({"SourceType": "Madi", "MadiExpectedType": "Coax", "ChannelGroup": 3})"},
        {{"MADI Optical", "MADI CH 1-16"},
         R"({"SourceType": "Madi", "MadiExpectedType": "Optical", "ChannelGroup": 1})"},
        {{"AoIP", "AoIP CH 17-32"}, R"({"SourceType": "Aoip", "ChannelGroup": 2})"},
        {{"AoIP", "AoIP CH 241-256"}, R"({"SourceType": "Aoip", "ChannelGroup": 16})"},
    };
    for (const auto& C : Cases) {
        // The page outlives the cases, and the one before may have left it in a channel list.
        // Being shown again brings it back to the inputs.
        pPage->hide();
        pPage->show();  // back on the input list
        for (const char* pTap : C.Taps) TapEntry(pTap);
        EXPECT_EQ((QList<QByteArray>{"SourceSelect", C.Text}), Next()) << C.Taps.back();
    }
}

TEST_F(SourcePage, AnInputWithGroupsOpensItsListAndShowingThePageReturnsToTheInputs) {
    QSignalSpy Spy(pPage.get(), &cSourceSelect::sigSourceSelected);
    EXPECT_FALSE(pPage->BackButton()->isVisibleTo(pPage.get()));
    // Eleven inputs fill two pages in either build, so a page holds between 6 and 10 entries.
    EXPECT_EQ("1 of 2", PageLabel(*pPage));
    TapEntry("AoIP");
    EXPECT_EQ(SM_PRESET, pPage->Mode());
    EXPECT_TRUE(pPage->BackButton()->isVisibleTo(pPage.get()));
    // Sixteen groups need two pages with 8 or more buttons and three with 6 or 7, which is why the
    // builds differ here but not for the inputs.
    EXPECT_EQ(FpVariant::IsLarge() ? "1 of 2" : "1 of 3", PageLabel(*pPage));
    EXPECT_EQ(std::vector<int>{0}, CheckedButtons(*pPage));
    // Opening a channel list is not yet a selection, although its first entry is already checked.
    EXPECT_EQ(0, Spy.count());
    EXPECT_FALSE(
        FpTest::Screenshot(pPage.get(), QString("source-select-aoip-%1").arg(SizeSuffix())).isEmpty());
    TapEntry("AoIP CH 17-32");
    EXPECT_EQ(QByteArray("SourceSelect"), Next().value(0));
    pPage->hide();
    pPage->show();
    EXPECT_EQ(SM_PROGRAM, pPage->Mode());
    EXPECT_FALSE(pPage->BackButton()->isVisibleTo(pPage.get()));
    // AoIP is the eleventh input: on the last page of the input list.
    TapText(pPage.get(), "->>");
    QAbstractButton* pAoip = VisibleButton(pPage.get(), "AoIP");
    // VisibleButton returns null when the text is not on the page, so this must stop the test
    // before the pointer is used.
    ASSERT_NE(nullptr, pAoip);
    EXPECT_TRUE(pAoip->isChecked());
    ASSERT_EQ(1, Spy.count());
    EXPECT_TRUE(Spy.at(0).at(0).toBool());
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("source-select-%1").arg(SizeSuffix())).isEmpty());
    // "Back" returns to the inputs.
    TapText(pPage.get(), "AoIP");
    TapText(pPage.get(), "Back");
    EXPECT_EQ(SM_PROGRAM, pPage->Mode());
}

TEST_F(SourcePage, WebRecallsShowTheSourceAndPublishNothingUntilTheRelayAsks) {
    QSignalSpy Spy(pPage.get(), &cSourceSelect::sigSourceSelected);
    // Before any selection the stored source is empty.
    pPage->sltRecallSource();
    EXPECT_EQ((QList<QByteArray>{"SourceSelect", R"({"SourceType": ""})"}), Next());
    const PresetRecall_s Analog = Recalled("Analog", "NoPreset");
    // An input without groups keeps the page on the input list and marks the tenth entry, index 9.
    pPage->sltSourceRecalled(&Analog);
    EXPECT_EQ(SM_PROGRAM, pPage->Mode());
    EXPECT_EQ(9, pPage->SelectedIndex(SM_PROGRAM));
    // The text after the dot tells the two MADI inputs apart, and the second field is the channel
    // group. The page opens that input's list of four.
    const PresetRecall_s Coax = Recalled("Madi.Coax", "2");
    pPage->sltSourceRecalled(&Coax);
    EXPECT_EQ(SM_PRESET, pPage->Mode());
    EXPECT_EQ(4, ShownButtons(*pPage));
    ::testing::internal::CaptureStdout();
    const PresetRecall_s Unknown = Recalled("Madi.Glass", "2");
    pPage->sltSourceRecalled(&Unknown);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("Madi.Glass could not be found in the list of presets.\n"));
    ASSERT_EQ(3, Spy.count());
    for (const QList<QVariant>& Args : Spy) EXPECT_FALSE(Args.at(0).toBool());
    ExpectNothingPublished();
    // The relay's repeat sends the recalled form.
    pPage->sltRecallSource();
    // The unknown recall in between has not replaced the stored source. SourceType keeps the
    // recalled "Madi.Coax" here, whereas a press on the same input sends "Madi".
    EXPECT_EQ(
        (QList<QByteArray>{"SourceSelect",
                           R"({"SourceType": "Madi.Coax", "MadiExpectedType": "Coax", "ChannelGroup": 2})"}),
        Next());
}

TEST_F(SourcePage, ARecallIntoAShorterListKeepsTheSelectionAndPageInsideIt) {
    TapEntry("AoIP");
    TapEntry("AoIP CH 241-256");
    // Reading the message also takes it off the queue. Index 15, checked next, is the starting
    // point the shorter list has to cope with.
    ASSERT_EQ(QByteArray("SourceSelect"), Next().value(0));
    ASSERT_EQ(15, pPage->SelectedIndex(SM_PRESET));
    const PresetRecall_s Optical = Recalled("Madi.Optical", "1");
    pPage->sltSourceRecalled(&Optical);
    EXPECT_EQ(SM_PRESET, pPage->Mode());
    EXPECT_EQ("1 of 1", PageLabel(*pPage));
    // Index 15 does not exist in a list of four, so the selection is limited to the last entry, 3,
    // and the page to the single one there is.
    EXPECT_EQ(3, pPage->SelectedIndex(SM_PRESET));
    EXPECT_EQ(std::vector<int>{3}, CheckedButtons(*pPage));
    // A channel group recalled for an input without groups shows the inputs.
    const PresetRecall_s Aes = Recalled("Aes", "3");
    pPage->sltSourceRecalled(&Aes);
    EXPECT_EQ(SM_PROGRAM, pPage->Mode());
    EXPECT_EQ(8, pPage->SelectedIndex(SM_PROGRAM));
}

TEST_F(SourcePage, RecalledTextsFillingTheirFieldsAreReadBounded) {
    PresetRecall_s Full;
    // The neighbouring fields hold the same letter, so reading past the end of one would show up
    // as a longer run of A. The two checks below pin the run to exactly 22.
    memset(&Full, 'A', sizeof Full);  // no terminator in any field
    ::testing::internal::CaptureStdout();
    pPage->sltSourceRecalled(&Full);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find(std::string(22, 'A') + " could not be found"));
    EXPECT_EQ(std::string::npos, Out.find(std::string(23, 'A')));
}
