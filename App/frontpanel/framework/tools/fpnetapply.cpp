// fpnetapply: runs the address manager's apply for the settings given and
// prints what it reports, one JSON line per apply on standard output. Host
// build only; meant to run inside a board of the virtual unit, where the
// address tools act on the board's own network.
//
//   fpnetapply [SETTINGS ...]     (no SETTINGS: one per line on standard input)
//   SETTINGS  "dhcp", or a JSON object with "IpAddress", "Netmask", "Gateway",
//             "Dns", "IsDhcp", and optionally "wait" (a DHCP apply waits for
//             its report unless false) and "timeout" (seconds, default 15)
//   answer    {"failed": b, "reports": [{"IpAddress": ..., "IsDhcp": b}, ...],
//              "waiting": b, "gateway": "..."}
//
// The manager's own messages go to standard error.
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ButtonStyle.h"
#include "LabelStyle.h"
#include "MenuStyleTables.h"
#include "NetworkManageIp.h"
#include "SysColor.h"

// The address manager belongs to the menu program: its tables.
void cSysColor::AddColors() { FpMenuTables::AddColors(); }
void cButtonStyle::AddStyles() { FpMenuTables::AddButtonStyles(); }
void cLabelStyle::AddStyles() { FpMenuTables::AddLabelStyles(); }

namespace {
FILE* pAnswers = nullptr;

// A field as the sender gave it: 16 bytes or more stay unterminated, so the
// manager sees (and refuses) what a too long text would be.
void Fill(char (&Field)[16], const QJsonObject& Request, const char* pKey) {
    QByteArray Text = Request.value(QLatin1String(pKey)).toString().toLatin1();
    std::memset(Field, 0, sizeof(Field));
    std::memcpy(Field, Text.constData(), static_cast<size_t>(qMin<qsizetype>(Text.size(), 16)));
}

QJsonObject Record(const IpSet_st& Set) {
    auto Text = [](const char(&Field)[16]) {
        return QString::fromLatin1(Field, static_cast<int>(strnlen(Field, 16)));
    };
    return QJsonObject{{"IpAddress", Text(Set.IpAddress)},
                       {"Netmask", Text(Set.Netmask)},
                       {"Gateway", Text(Set.Gateway)},
                       {"Dns", Text(Set.Dns)},
                       {"IsDhcp", Set.IsDhcp}};
}

void Answer(const QJsonObject& Object) {
    std::fprintf(pAnswers, "%s\n", QJsonDocument(Object).toJson(QJsonDocument::Compact).constData());
    std::fflush(pAnswers);
}

void ApplyOne(cNetworkManageIp& Manager, const std::string& Line) {
    QJsonObject Request;
    if (Line == "dhcp") {
        Request.insert("IsDhcp", true);
    } else {
        QJsonParseError Error;
        QJsonDocument Doc = QJsonDocument::fromJson(QByteArray::fromStdString(Line), &Error);
        if (!Doc.isObject()) {
            Answer(QJsonObject{{"error", QStringLiteral("not a JSON object: %1").arg(Error.errorString())}});
            return;
        }
        Request = Doc.object();
    }
    IpSet_st Set;
    std::memset(&Set, 0, sizeof(Set));
    Fill(Set.IpAddress, Request, "IpAddress");
    Fill(Set.Netmask, Request, "Netmask");
    Fill(Set.Gateway, Request, "Gateway");
    Fill(Set.Dns, Request, "Dns");
    Set.IsDhcp = Request.value("IsDhcp").toBool(false);

    QJsonArray Reports;
    QEventLoop Loop;
    QMetaObject::Connection Link =
        QObject::connect(&Manager, &cNetworkManageIp::sigNewIpSet, [&](IpSet_st* pSet) {
            Reports.append(Record(*pSet));
            Loop.quit();
        });
    bool bFailed = Manager.SetNetworkInfo(Set);
    if (Manager.IsWaitingForLease() && Request.value("wait").toBool(true)) {
        QTimer::singleShot(Request.value("timeout").toInt(15) * 1000, &Loop, &QEventLoop::quit);
        Loop.exec();
    }
    QObject::disconnect(Link);
    Answer(QJsonObject{{"failed", bFailed},
                       {"reports", Reports},
                       {"waiting", Manager.IsWaitingForLease()},
                       {"gateway", Manager.CurrentGateway()}});
}
}  // namespace

int main(int argc, char** argv) {
    // Answers keep standard output to themselves.
    int AnswerFd = ::dup(STDOUT_FILENO);
    pAnswers = AnswerFd >= 0 ? ::fdopen(AnswerFd, "w") : nullptr;
    if (pAnswers == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("fpnetapply");
        return 2;
    }
    QCoreApplication App(argc, argv);
    cNetworkManageIp Manager;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) ApplyOne(Manager, argv[i]);
    } else {
        std::string Line;
        while (std::getline(std::cin, Line))
            if (!Line.empty()) ApplyOne(Manager, Line);
    }
    return 0;
}
