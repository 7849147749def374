/*
 * Shows the unit's data, offers software packages and runs a factory reset or a reboot. The update
 * page asks for packages when shown, copies the answer in slotSetSUInfo, confirms a pressed row
 * and publishes its file name; the first update message then locks the page on its notice. Reset
 * and reboot share cQuestionPage, whose Run paints a notice and then executes shell commands that
 * block the program. The Init methods supply the publishers, and without them the pages work but
 * send nothing. Leaving leads to the system options page.
 */
#include "PageSystem.h"

#include <sys/wait.h>

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpVariant.h"
#include "LabelMenu.h"
#include "MenuPages.h"
#include "MenuPublish.h"
#include "NetworkManageIp.h"
#include "Platform/Platform.h"
#include "Platform/UnitAssert.h"
#include "SysColor.h"

namespace {
// Message fields may fill their whole array without a terminator, so the length is limited by the
// field size. Size counts bytes, not characters.
QString Bounded(const char* pText, size_t Size) {
    return QString::fromUtf8(pText, int(strnlen(pText, Size)));
}

QLabel* StyledLabel(QWidget* pParent, const QString& Text, const char* pStyle, int Points) {
    QLabel* p = new QLabel(Text, pParent);
    p->setStyleSheet(cButtonStyle::Get(pStyle));
    QFont Font = p->font();
    Font.setPointSize(Points);
    p->setFont(Font);
    return p;
}
}  // namespace

// ---- system information -----------------------------------------------------

cSysInfoMenu::cSysInfoMenu(QWidget* pParent) : cPageBase(pParent) {
    cLabelMenu* pTitle = new cLabelMenu(this);
    pTitle->setText("System Information");
    pTitle->setGeometry(5, 5, 200, 40);
    cButtonMain* pBack = new cButtonMain(this);
    pBack->setText("Back");
    // The order of the names fixes the indices of m_pValues, which sltRxUnitInfo and sltSetIp use
    // as plain numbers.
    const char* const Names[5] = {"Serial Number", "MAC Address", "System IP Address", "Software Version",
                                  "FPGA Version"};
    const int W = FpVariant::Get().iScreenWidth;
    // Rows are 33 pixels apart and 30 high, so they start at 60, 93, 126, 159 and 192. With a
    // screen width of 320 the names take 10 to 160 and the values 160 to 310.
    for (int i = 0; i < 5; ++i) {
        QLabel* pName = StyledLabel(this, Names[i], "Maroon", 14);
        pName->setGeometry(10, 60 + 33 * i, W / 2 - 10, 30);
        m_pValues[i] = StyledLabel(this, "Unknown", "Gray", 14);
        m_pValues[i]->setGeometry(W / 2, 60 + 33 * i, W / 2 - 10, 30);
    }
    if (!connect(pBack, &QPushButton::clicked, this, &cSysInfoMenu::sltCancelExit))
        printf("BRX_ERROR : Could not make sig/slot connect in SysInfo Page.\n");
}

// The address is read for eth0 at each call, not cached.
QString cSysInfoMenu::GetMacAdd() { return cNetworkManageIp::GetBoardMacForInterface("eth0"); }

void cSysInfoMenu::sltRxUnitInfo(SysInfo_s* pInfo) {
    if (pInfo == nullptr) return;
    m_pValues[0]->setText(Bounded(pInfo->Serial, sizeof pInfo->Serial));
    // The board's own address, whatever the message says.
    m_pValues[1]->setText(GetMacAdd());
    m_pValues[2]->setText(Bounded(pInfo->IpAddress, sizeof pInfo->IpAddress));
    m_pValues[3]->setText(Bounded(pInfo->Version, sizeof pInfo->Version));
    m_pValues[4]->setText(Bounded(pInfo->FpgaVersion, sizeof pInfo->FpgaVersion));
}

// Updates only the address row, so a new address shows without a full information record.
void cSysInfoMenu::sltSetIp(IpSet_st* pIpSet) {
    if (pIpSet != nullptr) m_pValues[2]->setText(Bounded(pIpSet->IpAddress, sizeof pIpSet->IpAddress));
}

void cSysInfoMenu::sltCancelExit() { emit sigExitToPage(PI_SYSTEM_OPTIONS); }

// ---- software update ----------------------------------------------------------

int cSUDataModel::rowCount(const QModelIndex&) const {
    // At most five rows are offered, whatever count the record carries, and none before a record
    // is set. data() checks its row against this same limit before it indexes Packages.
    return m_pRecord != nullptr ? (m_pRecord->PackageCount > 5 ? 5 : m_pRecord->PackageCount) : 0;
}

int cSUDataModel::columnCount(const QModelIndex&) const { return 2; }

QVariant cSUDataModel::data(const QModelIndex& Index, int Role) const {
    if (m_pRecord == nullptr || !Index.isValid() || Index.row() >= rowCount()) return QVariant();
    const SystemUpdatePackage_t& P = m_pRecord->Packages[Index.row()];
    switch (Role) {
        case Qt::DisplayRole:
            return Index.column() == 0 ? Bounded(P.Description, sizeof P.Description)
                                       : Bounded(P.Version, sizeof P.Version);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
            // Rows alternate: 0, 2 and 4 are olive, 1 and 3 dark green.
            return cSysColor::GetColor(Index.row() % 2 ? "GreenDark" : "DarkOliveGreen");
        default:
            return QVariant();
    }
}

// The editable flag has no effect in the table of cSystemUpdate, which switches off all edit
// triggers.
Qt::ItemFlags cSUDataModel::flags(const QModelIndex&) const {
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

// Only the pointer is kept, so the record must outlive its use by the model. The reset around the
// change makes attached views drop what they hold and read the rows and texts anew, even when the
// pointer itself is the same as before.
void cSUDataModel::setData(const SystemUpdate_t* pRecord) {
    beginResetModel();
    m_pRecord = pRecord;
    endResetModel();
}

cSystemUpdate::cSystemUpdate(QWidget* pParent) : cPageBase(pParent) {
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->setContentsMargins(5, 5, 5, 5);
    QHBoxLayout* pTop = new QHBoxLayout();
    m_pTitle = new cLabelMenu(this);
    m_pTitle->setText("Software Upgrade");
    pTop->addWidget(m_pTitle);
    m_pBack = new cButtonMain(this);
    m_pBack->setText("Back");
    m_pBack->setFixedHeight(40);
    pTop->addWidget(m_pBack);
    pBox->addLayout(pTop);
    QGridLayout* pGrid = new QGridLayout();
    pGrid->addWidget(StyledLabel(this, "Software Version", "Maroon", 16), 0, 0);
    m_pVersion = StyledLabel(this, "0.0-0", "Gray", 16);
    m_pVersion->setMinimumHeight(35);
    pGrid->addWidget(m_pVersion, 0, 1);
    m_pNotice = StyledLabel(this, "Please wait...", "PinkRedSm", 16);
    m_pNotice->setWordWrap(true);
    m_pNotice->setMinimumSize(224, 144);
    m_pNotice->setAlignment(Qt::AlignCenter);
    // The notice and the table share grid cell (1,0), so whoever shows one must hide the other.
    pGrid->addWidget(m_pNotice, 1, 0);
    m_pModel = new cSUDataModel(this);
    m_pTable = new QTableView(this);
    m_pTable->setModel(m_pModel);
    m_pTable->horizontalHeader()->hide();
    m_pTable->verticalHeader()->hide();
    m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setWordWrap(true);
    m_pTable->setColumnWidth(0, 150);
    m_pTable->setStyleSheet("QTableView { background-color: black; color: white; gridline-color: gray; }");
    m_pTable->hide();
    pGrid->addWidget(m_pTable, 1, 0);
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    m_pScroll->setFixedWidth(50);
    m_pScroll->hide();
    pGrid->addWidget(m_pScroll, 1, 1);
    pBox->addLayout(pGrid);
    pBox->addStretch(1);

    // One box is created here and reused for each question; only its texts and buttons are set at
    // the press.
    m_pBox = new QMessageBox(this);
    m_pBox->setGeometry(10, 10, 320, 240);
    m_pBox->setStyleSheet(
        "QMessageBox { background-color: lightblue; font-size: 16px; }"
        "QPushButton { background-color: goldenrod; min-width: 130px; min-height: 40px; font-size: 18px; }");
    m_pBox->hide();

    // A failed connection is only reported; the page is still built and usable apart from that
    // button or table.
    bool Ok = bool(connect(m_pBack, &QPushButton::clicked, this, &cSystemUpdate::sltCancelExit));
    Ok &= bool(connect(m_pTable, &QTableView::clicked, this, &cSystemUpdate::sltSUTableClicked));
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in System Options Page.\n");
}

void cSystemUpdate::InitPublisher(cZmqQtPublisher* pPubWeb) {
    UNIT_ASSERT(pPubWeb != nullptr);
    m_pUpdate = new cJsonPublishSysUpdate(pPubWeb, this);
}

void cSystemUpdate::InitPubMeters(cZmqQtPublisher* pPubMeters) {
    UNIT_ASSERT(pPubMeters != nullptr);
    m_pMeters = new cJsonPublishMeters(pPubMeters, this);
}

void cSystemUpdate::sltCancelExit() { emit sigExitToPage(PI_SYSTEM_OPTIONS); }

// Asks for the package list each time the page appears and covers the old table until
// slotSetSUInfo brings the answer. During an upgrade nothing is asked, so the progress notice
// stays when the page is shown again.
void cSystemUpdate::showEvent(QShowEvent* pEvent) {
    cPageBase::showEvent(pEvent);
    if (m_bUpgrading || m_pUpdate == nullptr) return;
    m_pUpdate->PubGetPackages();
    m_pNotice->setTextFormat(Qt::PlainText);
    m_pNotice->setText("Please Wait...");
    m_pNotice->show();
    m_pTable->hide();
}

void cSystemUpdate::slotSetSUInfo(SystemUpdate_t* pRecord) {
    if (pRecord == nullptr) return;
    // A copy: what the operator confirms is what was shown.
    m_Shown = *pRecord;
    // The count is cut to the same limit as in rowCount, because sltSUTableClicked compares the
    // pressed row with it directly.
    if (m_Shown.PackageCount > 5) m_Shown.PackageCount = 5;
    m_bHaveRecord = true;
    m_pVersion->setText(Bounded(m_Shown.VersionText, sizeof m_Shown.VersionText));
    // The model is given the address of the member, which stays the same from record to record;
    // the call is still needed each time for its reset.
    m_pModel->setData(&m_Shown);
    m_pScroll->hide();
    m_pScroll->setEnabled(false);
    // The record and version are taken over even during an upgrade, but the notice must not give
    // way to the table.
    if (m_bUpgrading) return;
    if (m_Shown.PackageCount > 0) {
        m_pNotice->hide();
        m_pTable->show();
    } else {
        m_pNotice->setTextFormat(Qt::PlainText);
        m_pNotice->setText("Software Update Package \n Not Available");
        m_pNotice->show();
        m_pTable->hide();
    }
}

// Asks about the pressed row and, on Yes, publishes the package's file name and then meter page 4.
// Any other way out of the box sends nothing.
void cSystemUpdate::sltSUTableClicked(const QModelIndex& Index) {
    if (!Index.isValid() || !m_bHaveRecord || Index.row() >= m_Shown.PackageCount) return;
    // Held by value, because exec() runs its own event loop, in which slotSetSUInfo can overwrite
    // m_Shown while the box is open.
    const SystemUpdatePackage_t Package = m_Shown.Packages[Index.row()];
    m_pBox->setIcon(QMessageBox::Question);
    m_pBox->setText("Are you sure.");
    m_pBox->setInformativeText(QString("Do you want to Update your System to %1 ? ")
                                   .arg(Bounded(Package.Version, sizeof Package.Version)));
    m_pBox->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    m_pBox->setDefaultButton(QMessageBox::Yes);
    m_pBox->raise();
    if (m_pBox->exec() != QMessageBox::Yes) return;
    // The package the operator saw, not what arrived during the question.
    char FileName[sizeof Package.FileName + 1] = {};
    memcpy(FileName, Package.FileName, strnlen(Package.FileName, sizeof Package.FileName));
    if (m_pUpdate != nullptr) m_pUpdate->PubApplyPackages(FileName);
    if (m_pMeters != nullptr) m_pMeters->PublishSetPage(4);
}

// The flag set here is not cleared again by this class: from now on showEvent asks for nothing and
// slotSetSUInfo leaves the widgets alone. Title and Back are hidden as well, so the page offers no
// exit of its own. A null message counts as an empty text.
void cSystemUpdate::slotSetUpdateMessage(const char* pMessage) {
    // Whatever the server says from here on is shown under the notice: the
    // update has begun and the meter boards have already left their meters.
    m_bUpgrading = true;
    const QString Text = QString::fromUtf8(pMessage != nullptr ? pMessage : "");
    m_pNotice->setTextFormat(Qt::RichText);
    m_pNotice->setMargin(10);
    m_pNotice->setText(QString("<span style=\" font-size:18pt; font-weight:600; "
                               "color:#aa0000;\"><b>Upgrading System.</b></span> "
                               "<br><br>%1")
                           .arg(Text.toHtmlEscaped()));
    m_pNotice->show();
    m_pTable->hide();
    m_pScroll->hide();
    m_pBack->hide();
    m_pTitle->hide();
}

// ---- factory reset and reboot -------------------------------------------------

cQuestionPage::cQuestionPage(const char* pTitle, const QString& Question, QWidget* pParent)
    : cPageBase(pParent), m_QuestionText(Question) {
    cLabelMenu* pTitleLabel = new cLabelMenu(this);
    pTitleLabel->setText(pTitle);
    pTitleLabel->setGeometry(5, 5, 200, 40);
    m_pBack = new cButtonMain(this);
    m_pBack->setText("Back");
    m_pQuestion = StyledLabel(this, Question, "Yellow", 14);
    m_pQuestion->setTextFormat(Qt::RichText);
    m_pQuestion->setWordWrap(true);
    m_pQuestion->setAlignment(Qt::AlignHCenter);
    m_pQuestion->setGeometry(30, 50, 260, 163);
    // The question reaches from y 50 to 213 and the buttons start at 190. Siblings created later
    // lie on top, so the buttons must be created after the label to stay in front and take the
    // presses.
    m_pYes = new cButtonStyled(this);
    m_pYes->setText("Yes");
    m_pYes->setStyleSheet(cButtonStyle::Get("RedWhite"));
    m_pYes->AdjustFontSize(20);
    m_pYes->setGeometry(30, 190, 115, 40);
    m_pNo = new cButtonStyled(this);
    m_pNo->setText("No");
    m_pNo->setStyleSheet(cButtonStyle::Get("GreenWhiteGreen"));
    m_pNo->AdjustFontSize(20);
    m_pNo->setGeometry(175, 190, 115, 40);
    bool Ok = bool(connect(m_pBack, &QPushButton::clicked, this, &cQuestionPage::sltCancelExit));
    Ok &= bool(connect(m_pNo, &QPushButton::clicked, this, &cQuestionPage::sltCancelExit));
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in %s Page.\n", pTitle);
}

void cQuestionPage::InitPubMeters(cZmqQtPublisher* pPubMeters) {
    UNIT_ASSERT(pPubMeters != nullptr);
    m_pMeters = new cJsonPublishMeters(pPubMeters, this);
}

void cQuestionPage::sltCancelExit() {
    // Back from a failed attempt: the question again for next time.
    m_pQuestion->setText(m_QuestionText);
    m_pYes->show();
    m_pNo->show();
    m_pBack->show();
    emit sigExitToPage(PI_SYSTEM_OPTIONS);
}

// Swaps the question for a notice, tells the meters, then runs the commands in order from a timer.
// If they all succeed, the buttons stay hidden and the notice stays up. A failed required command
// ends the sequence, names itself on the screen and brings back only Back, so the way to another
// try leads through sltCancelExit.
void cQuestionPage::Run(const QString& Notice, int MeterPageId, const Command_s* pCommands, int Count) {
    m_pBack->hide();
    // With the buttons gone, no second press can queue the commands again before the timer fires.
    m_pYes->hide();
    m_pNo->hide();
    m_pQuestion->setText(Notice);
    if (m_pMeters != nullptr) m_pMeters->PublishSetPage(MeterPageId);
    // On the screen before the commands block the program.
    repaint();
    // The lambda runs after Run has returned, so it needs its own copy. Only the structs are
    // copied; the command texts must stay valid, as the literals in the static tables do.
    std::vector<Command_s> Commands(pCommands, pCommands + Count);
    // A delay of 0 starts the commands from the event loop, once the click handler has returned.
    // With the page as context object, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this, Commands]() {
        for (const Command_s& C : Commands) {
            const int Status = Platform::System(C.pCommand);
            // The status is in the form of system(): -1 when no process could be started,
            // otherwise a wait status. On Linux, exit code 1 arrives as 256, which WIFEXITED
            // accepts and WEXITSTATUS turns back into 1. A command ended by a signal counts as
            // failed too.
            const bool Failed = Status == -1 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0;
            // A failed optional command is passed over silently and the next one runs.
            if (Failed && C.Required) {
                printf("BRX_ERROR : Command failed (status %d): %s\n", Status, C.pCommand);
                fflush(stdout);
                m_pQuestion->setText(QString("<span style='font-size:18pt; font-weight:600; color:#aa0000;'>"
                                             "The command failed:<br>%1</span>")
                                         .arg(QString::fromLatin1(C.pCommand).toHtmlEscaped()));
                m_pBack->show();
                // Takes the meters off the page that was set when the run began.
                if (m_pMeters != nullptr) m_pMeters->PublishSetPage(1);
                return;
            }
        }
    });
}

cResetFactory::cResetFactory(QWidget* pParent)
    : cQuestionPage(
          "Factory Reset",
          FpVariant::IsLarge()
              ? "<span style='font-size:18pt; font-weight:600; color:#aa0000;'>Set system to factory <br> "
                "default settings ?</span><br><br> Note: Resetting will delete all information stored in "
                "the system, create a factory Database, set default network configuration, and "
                "automatically reboot the system."
              : "<span style='font-size:18pt; font-weight:600; color:#aa0000;'>Set system to factory <br> "
                "default settings ?</span><br>Note: Resetting will delete all information stored in the "
                "system, create a factory Database, set default network configuration, and "
                "automatically reboot the system.",
          pParent) {
    connect(m_pYes, &QPushButton::clicked, this, &cResetFactory::slotFactoryReset);
}

// Deletes the database files, lets the script rebuild the defaults and then reboots. The order
// matters: the reboot is required to come last, and a failed script stops the run before it,
// leaving the error on the screen.
void cResetFactory::slotFactoryReset() {
    // The rm commands are optional because rm exits with an error when its file does not exist,
    // which must not stop the reset.
    static const Command_s Commands[] = {
        {"rm /root/qor_sysapp/qor_mirno_ui/database/*.json", false},
        {"rm /root/qor_sysapp/qor_mirno_ui/database/tarvel_audio.db", false},
        {"rm /root/qor_sysapp/qor_mirno_ui/database/tarvel_presets.db", false},
        {"rm /run/shm/database/tarvel_audio.db", false},
        {"sh /root/qor_sysapp/qor_mirno_ui/sys_scripts/db_reset.sh", true},
        {"reboot", true},
    };
    const char* pSize = FpVariant::IsLarge() ? "22pt" : "18pt";
    Run(QString(
            "<span style='font-size:%1; font-weight:600; color:#aa0000;'>Please wait... <br> Setting system "
            "to "
            "factory default.</span><br><br> <span style='font-size:22pt; font-weight:600; color:#00aaaa;'> "
            "The system will reboot now.</span>")
            .arg(pSize),
        5, Commands, 6);
}

cSystemReboot::cSystemReboot(QWidget* pParent)
    : cQuestionPage("System Reboot",
                    FpVariant::IsLarge()
                        ? "<span style='font-size:18pt; font-weight:600; color:#aa0000;'>Are you "
                          "sure.<br>You want to Reboot your System? </span>"
                        : "<span style='font-size:18pt; font-weight:600; color:#aa0000;'>Are you "
                          "sure.<br>You wish to Reboot the System? </span>",
                    pParent) {
    connect(m_pYes, &QPushButton::clicked, this, &cSystemReboot::slotSystemReboot);
}

// The reboot is required, so if the command fails the operator sees the error and gets Back
// instead of waiting on the notice.
void cSystemReboot::slotSystemReboot() {
    static const Command_s Commands[] = {{"reboot", true}};
    Run("<span style='font-size:22pt; font-weight:600; color:#aa0000;'>Please wait... <br> </span><span "
        "style='font-size:22pt; font-weight:600; color:#00aaaa;'> The system will reboot now.</span>",
        6, Commands, 1);
}
