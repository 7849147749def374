#pragma once
// One page under test with its own publisher on 127.0.0.1, read back by a
// subscriber: what a tap publishes arrives with its exact topic and text.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QList>
#include <memory>

#include "FpTestBench.h"
#include "ZmqQtPublisher.h"

struct PortFixture : ::testing::Test {
    std::unique_ptr<cZmqQtPublisher> pPub;
    std::unique_ptr<FpTest::PeerSubscriber> pPort;

    void SetUp() override {
        FpTest::EnsureApplication();
        pPub = std::make_unique<cZmqQtPublisher>();
        const QByteArray Port = QByteArray::number(FpTest::FreeTcpPort());
        pPub->InitSocket("127.0.0.1", Port.constData());
        ASSERT_TRUE(pPub->IsBound());
        pPort = std::make_unique<FpTest::PeerSubscriber>("tcp://127.0.0.1:" + Port, QList<QByteArray>{""});
        ASSERT_TRUE(pPort->SyncWith(pPub.get()));
    }

    // The next message, skipping the bench's probes; empty after the wait.
    QList<QByteArray> Next(int MaxWaitMs = 5000) {
        QList<QByteArray> Frames;
        while (pPort->Receive(&Frames, MaxWaitMs)) {
            if (Frames.value(0) != "FpBenchSync") return Frames;
        }
        return {};
    }

    // Nothing was published before this point: a marker sent now is the
    // next message.
    void ExpectNothingPublished() {
        pPub->sltZmqPublish("Marker", "{}");
        EXPECT_EQ((QList<QByteArray>{"Marker", "{}"}), Next());
    }
};

// The shown button with this text among the widget's children.
inline QAbstractButton* VisibleButton(QWidget* pRoot, const QString& Text) {
    for (QAbstractButton* pButton : pRoot->findChildren<QAbstractButton*>()) {
        if (pButton->text() == Text && pButton->isVisibleTo(pRoot)) return pButton;
    }
    return nullptr;
}

// Taps the shown button with this text; fails the test when there is none.
inline void TapText(QWidget* pRoot, const QString& Text) {
    QAbstractButton* pButton = VisibleButton(pRoot, Text);
    ASSERT_NE(nullptr, pButton) << Text.toStdString();
    FpTest::Tap(pButton);
}

inline const char* SizeSuffix() { return FpVariant::IsLarge() ? "480x272" : "320x240"; }
